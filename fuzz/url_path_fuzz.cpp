// Percent decoding and the refusal rules on arbitrary targets. A target whose path is not
// refused stays below the mirror root, holds no ":" and no zero byte, and names neither a
// store nor a temporary file; a bad escape is the crawl error and nothing else. And what a
// target can make the crawl write into a store is one faithful line or nothing.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/crawl_error.h"
#include "mirror/url_path.h"
#include "platform/profile_format.h"

namespace {

const std::string KRoot = "/mirror/root";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void CheckStoreLine(const std::string& key, const std::string& revision) {
  if (!IsFaithfulProfileLine(key, revision)) return;  // never written
  const std::string before = "[rev]\nother.c=1.1\n";
  TProfileText store(before);
  store.Set("rev", key, revision);
  const std::string after = store.Render();
  const TProfileText reread(after);
  const bool sameKey = EqualsIgnoringCase(key, "other.c");
  const auto lines = std::count(after.begin(), after.end(), '\n');
  if (lines != (sameKey ? 2 : 3) || reread.Find("rev", key) != revision) __builtin_trap();
  if (!sameKey && reread.Find("rev", "other.c") != "1.1") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every target the crawl makes starts with "/": the source path, or a listing's + a link.
  const std::string target = "/" + std::string(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  try {
    decoded = UrlToLocalPath(PathOfTarget(target));
  } catch (const ECrawlError&) {
    return 0;
  }
  if (decoded.size() > target.size()) __builtin_trap();
  if (IsRefusedLocalPath(decoded)) return 0;
  if (decoded.find(':') != std::string::npos || decoded.find('\0') != std::string::npos) __builtin_trap();
  const std::string local = std::filesystem::path(KRoot + decoded).lexically_normal().string();
  if (local.rfind(KRoot + "/", 0) != 0) __builtin_trap();
  const std::string name(FileNamePart(KRoot + decoded));
  if (EqualsIgnoringCase(name, "Pelmor.ini")) __builtin_trap();
  CheckStoreLine(name, RevisionOfTarget(target));
  return 0;
}
