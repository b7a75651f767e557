#include "mirror/url_path.h"

#include "platform/crawl_error.h"
#include "platform/hex_digit.h"
#include "mirror/messages.h"
#include "platform/temp_file.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string UrlToLocalPath(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // One or two hex digits: two when two bytes follow, one when the "%" is last but one.
    const std::size_t digits = std::min<std::size_t>(2, text.size() - i - 1);
    int value = digits == 0 ? -1 : 0;
    for (std::size_t d = 1; d <= digits && value >= 0; ++d) {
      const int digit = HexDigitValue(text[i + d]);
      value = digit < 0 ? -1 : value * 16 + digit;
    }
    if (value < 0) Fail(KMsgBadEscape + std::string(text.substr(i, digits + 1)));
    out += static_cast<char>(value);
    i += digits;
  }
  return out;
}

bool IsRefusedLocalPath(std::string_view decodedPath) {
  if (decodedPath.find(':') != std::string_view::npos) return true;
  if (decodedPath.find('\0') != std::string_view::npos) return true;
  // Every segment, folders too: a folder named like a store (in any case, for file systems
  // that ignore it) would stand where its parent's store goes.
  std::size_t start = 0;
  for (;;) {
    const auto end = decodedPath.find_first_of("/\\", start);
    const auto segment = decodedPath.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment == ".." || EqualsIgnoringCase(segment, KStoreFileName) || IsTemporaryName(segment))
      return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::string RevisionOfTarget(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  const auto query = target.substr(question);
  const auto rev = query.find("rev=");
  if (rev == std::string_view::npos) return {};
  const auto value = query.substr(rev + 4);
  return std::string(value.substr(0, value.find('&')));
}

std::string_view PathOfTarget(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view FileNamePart(std::string_view localFile) {
  const auto slash = localFile.rfind('/');
  return slash == std::string_view::npos ? localFile : localFile.substr(slash + 1);
}

std::string_view DirectoryPart(std::string_view localFile) {
  const auto slash = localFile.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : localFile.substr(0, slash + 1);
}
