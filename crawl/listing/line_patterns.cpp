#include "crawl/listing/line_patterns.h"

#include "crawl/listing/percent_encode.h"

namespace {

constexpr std::string_view KLinkOpener = "href=\"";
constexpr std::string_view KRevisionQuery = "?rev=";

bool IsPlainLinkByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ',' || c == '.' || c == '-' || c == '/';
}

}  // namespace

std::string EncodeLinkName(std::string_view name) { return PercentEncode(name, IsPlainLinkByte); }

std::optional<std::string_view> TLinePatterns::ScanLine(std::string_view line) {
  // Every pattern below holds a quote: most lines of a page have none, and one search for it
  // passes them by.
  if (line.find('"') == std::string_view::npos) return std::nullopt;
  const auto anchor = line.find(KAnchorOpener);
  if (anchor == std::string_view::npos) {
    if (FPattern.empty()) return std::nullopt;
    return ScanRevisionLink(line);
  }
  const auto named = line.substr(anchor + KAnchorOpener.size());
  if (const auto link = named.find(KLinkOpener); link != std::string_view::npos) {
    // A directory row: the whole link text up to its quote (empty without one).
    const auto text = named.substr(link + KLinkOpener.size());
    const auto quote = text.find('"');
    return quote == std::string_view::npos ? std::string_view() : text.substr(0, quote);
  }
  const auto quote = named.find('"');
  if (quote == std::string_view::npos) return std::nullopt;
  // A file row's anchor: its revision link follows on a later line.
  const auto name = named.substr(0, quote);
  // Assigned, not made anew: a page has an anchor per file, and the patterns keep their room.
  FPattern.assign(KLinkOpener).append(name).append(KRevisionQuery);
  FEncodedPattern.assign(KLinkOpener).append(EncodeLinkName(name)).append(KRevisionQuery);
  return std::nullopt;
}

std::optional<std::string_view> TLinePatterns::ScanRevisionLink(std::string_view line) const {
  auto at = line.find(FPattern);
  if (FEncodedPattern != FPattern) at = std::min(at, line.find(FEncodedPattern));
  if (at == std::string_view::npos) return std::nullopt;
  const auto text = line.substr(at + KLinkOpener.size());
  const auto amp = text.find('&');
  if (amp == std::string_view::npos) return std::nullopt;
  return text.substr(0, amp);
}
