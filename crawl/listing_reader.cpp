#include "crawl/listing_reader.h"

#include <string.h>

#include "crawl/cvsweb_listing.h"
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

// About the fewest bytes a row of the line patterns takes in the pages we know (the sample
// server's take about 380): only a hint, a page of shorter rows grows its targets as usual.
constexpr std::size_t KRowBytesAtLeast = 128;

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

// Where the line holding page[at] begins: after the last LF of page[from, at), else at `from`.
std::size_t LineStartBefore(std::string_view page, std::size_t from, std::size_t at) {
  const void* lf = memrchr(page.data() + from, '\n', at - from);
  return lf == nullptr ? from : static_cast<std::size_t>(static_cast<const char*>(lf) - page.data()) + 1;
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

std::vector<TListedTarget> ScanListingLines(std::string_view page, std::string_view base) {
  std::vector<TListedTarget> targets;
  // Room for a row in every KRowBytesAtLeast bytes of the page: a big page's targets are not
  // moved again and again as they grow. Room reserved and never used is never touched.
  targets.reserve(page.size() / KRowBytesAtLeast);
  TListingScanner scanner;
  for (std::size_t from = 0; from < page.size();) {
    // A line without a quote neither yields a link nor changes what the scanner remembers,
    // and most lines of a page have none: one search over the page goes to the next line
    // that has one.
    const auto quote = page.find('"', from);
    if (quote == std::string_view::npos) break;
    const auto start = LineStartBefore(page, from, quote);
    auto end = page.find('\n', quote);
    if (end == std::string_view::npos) end = page.size();
    if (const auto link = scanner.ScanLine(page.substr(start, end - start))) {
      std::string target;
      target.reserve(base.size() + link->size());
      targets.push_back(TargetFromText(std::move(target.append(base).append(*link))));
    }
    from = end + 1;
  }
  return targets;
}

std::vector<TListedTarget> ReadListingPage(std::string_view page, const TLinkOrigin& origin,
                                           std::string_view pageTarget) {
  switch (ReaderOfPage(page)) {
    case TListingReader::Links:
      return ReadListingLinks(page, origin, pageTarget);
    case TListingReader::Rows:
      return ReadCvswebListing(page, origin, pageTarget);
    case TListingReader::Lines:
      break;
  }
  return ScanListingLines(page, pageTarget);
}
