// Netrc text and server challenges from arbitrary bytes: the reader never fails, gives the
// same entry for a host in any letter case, and a value it found is one of the text's
// tokens (an unquoted one is a run of the text as it stands); the challenge reader never
// fails either.
#include <cstdint>
#include <string>

#include "crawl/netrc.h"
#include "http/basic_auth.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line names the host asked for; the rest is the file.
  const std::size_t cut = text.find('\n');
  const std::string host = text.substr(0, cut);
  const std::string netrc = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  const auto entry = NetrcEntryFor(netrc, host);
  const auto again = NetrcEntryFor(netrc, Upper(host));
  if (entry.has_value() != again.has_value()) __builtin_trap();
  if (entry && (entry->FLogin != again->FLogin || entry->FPassword != again->FPassword)) __builtin_trap();
  for (const auto* value : {entry ? &entry->FLogin : nullptr, entry ? &entry->FPassword : nullptr}) {
    if (!value || !*value || text.find('"') != std::string::npos) continue;
    if (netrc.find(**value) == std::string::npos) __builtin_trap();
  }
  OffersBasic(text);
  ChallengeOf(text);
  return 0;
}
