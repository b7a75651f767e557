// Percent decoding, the refusal rules and names on disk on arbitrary targets. A target whose
// path is not refused stays below the mirror root, holds no ":" and no zero byte, and no
// segment of it names a store or a temporary file; a bad escape is the crawl error and
// nothing else. Its name on disk is UTF-8 with the same ASCII bytes, so the disk name is
// refused no more and no less. And what a target can make the crawl write into a store is
// one faithful line or nothing.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/crawl_error.h"
#include "mirror/url_path.h"
#include "platform/profile_format.h"
#include "platform/temp_file.h"
#include "platform/utf8_text.h"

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
  const bool sameKey = key == "other.c";
  const auto lines = std::count(after.begin(), after.end(), '\n');
  if (lines != (sameKey ? 2 : 3) || reread.Find("rev", key) != revision) __builtin_trap();
  if (!sameKey && reread.Find("rev", "other.c") != "1.1") __builtin_trap();
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string AsciiOf(std::string_view text) {
  std::string ascii;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  return ascii;
}

void CheckDiskName(const std::string& decoded) {
  const std::string disk = Utf8TextOf(decoded);
  if (!IsUtf8(disk) || Utf8TextOf(disk) != disk) __builtin_trap();
  if (AsciiOf(disk) != AsciiOf(decoded)) __builtin_trap();
  if (IsUtf8(decoded) && disk != decoded) __builtin_trap();
  if (IsRefusedLocalPath(disk)) __builtin_trap();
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
  for (std::size_t start = 0;;) {
    const auto end = decoded.find_first_of("/\\", start);
    const std::string segment = decoded.substr(start, end == std::string::npos ? end : end - start);
    if (EqualsIgnoringCase(segment, "Pelmor.ini") || IsTemporaryName(segment)) __builtin_trap();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  CheckDiskName(decoded);
  CheckStoreLine(std::string(FileNamePart(KRoot + decoded)), RevisionOfTarget(target));
  return 0;
}
