#include "http/basic_auth.h"

#include <cstdint>

#include "http/messages.h"
#include "platform/ascii_case.h"
#include "platform/crawl_error.h"

namespace {

constexpr std::string_view KAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A token's characters (RFC 9110's tchar).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The position after the quoted string that starts at `at` (its closing quote, or the end).
std::size_t SkipQuoted(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') ++at;
    else if (text[at] == '"') return at + 1;
  }
  return text.size();
}

// The position of the comma that ends the list element starting at `at`, or the end.
std::size_t ElementEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != ',') at = text[at] == '"' ? SkipQuoted(text, at) : at + 1;
  return at;
}

}  // namespace

std::string Base64Of(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? KAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
  }
  return out;
}

std::string BasicAuthorizationOf(const TLogin& login) {
  if (login.FUser.find(':') != std::string::npos) Fail(KMsgUserWithColon);
  return "Basic " + Base64Of(login.FUser + ':' + login.FPassword);
}

std::optional<std::string_view> ChallengeOf(std::string_view headLine) {
  constexpr std::string_view name = "WWW-Authenticate:";
  if (headLine.size() < name.size() || !EqualsIgnoringAsciiCase(headLine.substr(0, name.size()), name)) return {};
  std::string_view value = headLine.substr(name.size());
  while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
  return value;
}

bool OffersBasic(std::string_view challenges) {
  // Each comma-separated element either starts a challenge ("Basic realm=x", "Negotiate")
  // or is one more parameter of the one before ("charset=UTF-8"): a token followed by '='.
  for (std::size_t at = 0; at < challenges.size();) {
    const std::size_t end = ElementEnd(challenges, at);
    std::size_t i = at;
    while (i < end && IsSpace(challenges[i])) ++i;
    const std::size_t tokenStart = i;
    while (i < end && IsTokenChar(challenges[i])) ++i;
    const std::string_view token = challenges.substr(tokenStart, i - tokenStart);
    while (i < end && IsSpace(challenges[i])) ++i;
    const bool isParameter = i < end && challenges[i] == '=';
    if (!isParameter && EqualsIgnoringAsciiCase(token, "Basic")) return true;
    at = end + 1;
  }
  return false;
}
