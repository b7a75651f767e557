// The line patterns of a listing page, as a pure function on bytes: sub-directory links in
// anchor lines, and file-revision links on the lines after a file's anchor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What opens an entry's anchor on a line of a listing.
inline constexpr std::string_view KAnchorOpener = "<a name=\"";

// Percent-encodes a name the way listings write their links: every byte but ASCII letters,
// digits and "_,.-/" as "%" and two upper-case hex digits.
std::string EncodeLinkName(std::string_view name);

// The patterns, read over the lines of one page in order: they remember the revision pattern
// of the last anchor without a link.
class TLinePatterns {
public:
  // The link text that this line yields (to be appended to the page's own target), if any:
  // a piece of `line` itself.
  std::optional<std::string_view> ScanLine(std::string_view line);
  // True once a file's anchor has set the revision pattern: the lines after it are then read
  // alike whatever came before it.
  bool HoldsPattern() const { return !FPattern.empty(); }

private:
  std::optional<std::string_view> ScanRevisionLink(std::string_view line) const;

  std::string FPattern;         // href="NAME?rev=, empty until the first anchor without link
  std::string FEncodedPattern;  // the same with NAME as the page's links encode it
};
