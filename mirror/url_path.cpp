#include "mirror/url_path.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/crawl_error.h"
#include "platform/hex_digit.h"
#include "mirror/messages.h"
#include "platform/temp_file.h"

namespace {

bool IsRefusedSegment(std::string_view segment) {
  return segment == ".." || EqualsIgnoringAsciiCase(segment, KStoreFileName) || IsTemporaryName(segment);
}

}  // namespace

std::string UrlToLocalPath(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      // The bytes up to the next escape go over as they are, in one copy.
      const auto escape = std::min(text.find('%', i), text.size());
      out.append(text, i, escape - i);
      i = escape;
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
    i += digits + 1;
  }
  return out;
}

bool IsRefusedLocalPath(std::string_view decodedPath) {
  // One pass: a ":" or a zero byte anywhere, and every segment, folders too: a folder named
  // like a store (in any case, for file systems that ignore it) would stand where its
  // parent's store goes.
  std::size_t start = 0;
  for (std::size_t i = 0; i < decodedPath.size(); ++i) {
    const char c = decodedPath[i];
    if (c == ':' || c == '\0') return true;
    if (c != '/' && c != '\\') continue;
    if (IsRefusedSegment(decodedPath.substr(start, i - start))) return true;
    start = i + 1;
  }
  return IsRefusedSegment(decodedPath.substr(start));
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

std::string_view QueryOfTarget(std::string_view target) {
  const auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::string_view UrlFolderOf(std::string_view target) { return DirectoryPart(PathOfTarget(target)); }

std::string_view FileNamePart(std::string_view localFile) {
  const auto slash = localFile.rfind('/');
  return slash == std::string_view::npos ? localFile : localFile.substr(slash + 1);
}

std::string_view DirectoryPart(std::string_view localFile) {
  const auto slash = localFile.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : localFile.substr(0, slash + 1);
}
