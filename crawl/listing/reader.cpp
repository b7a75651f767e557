#include "crawl/listing/reader.h"

#include <string.h>

#include <algorithm>
#include <optional>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/line_patterns.h"
#include "crawl/listing/lines.h"
#include "crawl/listing/links.h"
#include "crawl/listing/rows.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"

namespace {

constexpr const char* KMsgNoTagParameter =
    "this listing does not name a viewer known to list a branch or tag (ViewVC, ViewCVS 0.9, FreeBSD-CVSweb)";

// Where a page names its viewer: the content of <meta name="generator" content="...">, or
// the text of the first link after "Powered by".
enum class TMarkPlace { Generator, PoweredBy };

struct TViewerMark {
  TMarkPlace FPlace;
  std::string_view FNamePrefix;  // how the named viewer and release begin
  TPageViewer FViewer;
};

// One row per viewer release we read otherwise than by the line patterns.
constexpr TViewerMark KViewerMarks[] = {
    {TMarkPlace::Generator, "ViewVC ", {TListingReader::Links, "ViewVC", KViewVcChoosing.FTag}},
    {TMarkPlace::PoweredBy, "ViewCVS 0.9", {TListingReader::Links, "ViewCVS", KCvswebChoosing.FTag}},
    {TMarkPlace::Generator, "FreeBSD-CVSweb ", {TListingReader::Rows, "FreeBSD-CVSweb", KCvswebChoosing.FTag}},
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

// The link reader's targets; raises the crawl error of a file's page. A listing's own path
// ends in "/", or, for the script itself, lists the folders below it; a file's page (its log,
// its marked-up text) is asked without the "/" and links to nothing below its path.
std::vector<TListedTarget> ReadLinksOfListing(std::string_view page, const TLinkOrigin& origin,
                                              std::string_view pageTarget, std::string_view viewer) {
  auto targets = ReadListingLinks(page, origin, pageTarget);
  const std::string_view path = PathOfTarget(pageTarget);
  if (targets.empty() && !path.ends_with('/')) {
    Fail("this " + std::string(viewer) + " page is not a directory listing (it lists nothing below " +
         std::string(path) + ", as a file's page)");
  }
  return targets;
}

// The page's own target with the branch or tag `tag` chosen by its viewer's parameter `name`
// (after what it chose already, any other choice of a branch or tag replaced); nothing when
// it chooses it already.
std::optional<std::string> TargetWithTag(std::string_view pageTarget, std::string_view name, std::string_view tag) {
  const std::string wanted = std::string(name) + "=" + std::string(tag);
  std::string kept;
  for (const auto& parameter : QueryParametersOf(QueryOfTarget(pageTarget))) {
    if (parameter.FText == wanted) return std::nullopt;
    if (!IsTagChoice(parameter, KAnyViewerChoosing)) AppendParameter(kept, parameter);
  }
  if (!kept.empty()) kept += '&';
  return std::string(PathOfTarget(pageTarget)) + "?" + kept + wanted;
}

}  // namespace

TPageViewer ViewerOfPage(std::string_view page) {
  const std::string_view generator = GeneratorOf(page);
  const std::string_view poweredBy = PoweredByLinkTextOf(page);
  for (const auto& mark : KViewerMarks) {
    const auto named = mark.FPlace == TMarkPlace::Generator ? generator : poweredBy;
    if (named.starts_with(mark.FNamePrefix)) return mark.FViewer;
  }
  return {};
}

TListedTarget SourceTargetOf(std::string source) {
  if (source.find('?') == std::string::npos) return TargetFromText(std::move(source));
  // A parameter named "rev" or "revision" makes it a file; "pathrev=" chooses a branch.
  const auto parameters = QueryParametersOf(QueryOfTarget(source));
  if (std::any_of(parameters.begin(), parameters.end(), [](const auto& p) { return IsRevision(p); }))
    return TargetFromText(std::move(source));
  return TListedTarget{TTargetKind::Listing, ChoosingTargetOf(source, KAnyViewerChoosing), {}, {}, {}};
}

std::vector<TListedTarget> ReadListingPage(std::string_view page, const TLinkOrigin& origin,
                                           std::string_view pageTarget, std::string_view tag) {
  // A big page is read by the line patterns while its viewer's mark is looked for. Their
  // targets are this listing's path followed by a link text: a query of the listing's own
  // (only the source may have one) does not belong in them.
  TLineScan lines(page, PathOfTarget(pageTarget));
  const TPageViewer viewer = ViewerOfPage(page);
  if (!tag.empty()) {
    if (viewer.FTagParameter.empty()) Fail(KMsgNoTagParameter);
    // Only now is the viewer known, and so how it is asked for a branch or tag: the page is
    // asked again that way, and read once it is the branch's.
    if (auto tagged = TargetWithTag(pageTarget, viewer.FTagParameter, tag))
      return {TListedTarget{TTargetKind::Listing, std::move(*tagged), {}, {}, {}}};
  }
  switch (viewer.FReader) {
    case TListingReader::Links:
      return ReadLinksOfListing(page, origin, pageTarget, viewer.FName);
    case TListingReader::Rows:
      return ReadListingRows(page, origin, pageTarget);
    case TListingReader::Lines:
      break;
  }
  return lines.Take();
}
