#include "crawl/listing_reader.h"

#include <string.h>

#include "crawl/cvsweb_listing.h"
#include "crawl/listing_lines.h"
#include "crawl/listing_links.h"
#include "crawl/listing_scanner.h"
#include "mirror/url_path.h"

namespace {

// Where a page names its viewer: the content of <meta name="generator" content="...">, or
// the text of the first link after "Powered by".
enum class TMarkPlace { Generator, PoweredBy };

struct TViewerMark {
  TMarkPlace FPlace;
  std::string_view FNamePrefix;  // how the named viewer and release begin
  TListingReader FReader;
};

// One row per viewer release we read otherwise than by the line patterns.
constexpr TViewerMark KViewerMarks[] = {
    {TMarkPlace::Generator, "ViewVC ", TListingReader::Links},
    {TMarkPlace::PoweredBy, "ViewCVS 0.9", TListingReader::Links},
    {TMarkPlace::Generator, "FreeBSD-CVSweb ", TListingReader::Rows},
};

constexpr std::string_view KGeneratorOpener = "<meta name=\"generator\" content=\"";
constexpr std::string_view KPoweredBy = "Powered by";

// page.find(text, from), by memmem: on a long page of many '<' the mark of a viewer is
// searched at the speed of a scan, not restarted at each candidate byte.
std::size_t FindText(std::string_view page, std::string_view text, std::size_t from = 0) {
  if (from > page.size()) return std::string_view::npos;
  const void* at = memmem(page.data() + from, page.size() - from, text.data(), text.size());
  return at == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(at) - page.data());
}

std::string_view GeneratorOf(std::string_view page) {
  const auto at = FindText(page, KGeneratorOpener);
  if (at == std::string_view::npos) return {};
  return page.substr(at + KGeneratorOpener.size());
}

std::string_view PoweredByLinkTextOf(std::string_view page) {
  const auto at = FindText(page, KPoweredBy);
  if (at == std::string_view::npos) return {};
  const auto link = FindText(page, "<a ", at);
  if (link == std::string_view::npos) return {};
  const auto text = page.find('>', link);
  return text == std::string_view::npos ? std::string_view() : page.substr(text + 1);
}

}  // namespace

TListingReader ReaderOfPage(std::string_view page) {
  const std::string_view generator = GeneratorOf(page);
  const std::string_view poweredBy = PoweredByLinkTextOf(page);
  for (const auto& mark : KViewerMarks) {
    const auto named = mark.FPlace == TMarkPlace::Generator ? generator : poweredBy;
    if (named.starts_with(mark.FNamePrefix)) return mark.FReader;
  }
  return TListingReader::Lines;
}

TListedTarget TargetFromText(std::string target) {
  if (target.find('?') == std::string::npos) return TListedTarget{TTargetKind::Listing, std::move(target), {}, {}};
  std::string path(PathOfTarget(target));
  std::string revision = RevisionOfTarget(target);
  return TListedTarget{TTargetKind::File, std::move(target), std::move(path), std::move(revision)};
}

std::vector<TListedTarget> ReadListingPage(std::string_view page, const TLinkOrigin& origin,
                                           std::string_view pageTarget) {
  // A big page is read by the line patterns while its viewer's mark is looked for.
  TLineScan lines(page, pageTarget);
  switch (ReaderOfPage(page)) {
    case TListingReader::Links:
      return ReadListingLinks(page, origin, pageTarget);
    case TListingReader::Rows:
      return ReadCvswebListing(page, origin, pageTarget);
    case TListingReader::Lines:
      break;
  }
  return lines.Take();
}
