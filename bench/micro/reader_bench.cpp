// The listing readers per page line: a 10,000-row page read whole from a socket and then
// parsed, as the crawl does; and the link reader on a page of the later releases' markup,
// against the line scanner on a page of the first release's.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/micro/bench_data.h"
#include "bench/micro/socket_feed.h"
#include "crawl/listing/links.h"
#include "crawl/listing/reader.h"
#include "crawl/listing_download.h"

namespace {

const std::string KBase = "/cgi-bin/viewcvs.cgi/flat/";
const std::string KLinkBase = "/cgi-bin/viewvc.cgi/flat/";
const TLinkOrigin KOrigin{"http", "h", 80};

const std::string& LinePatternPage() {
  static const std::string page = MakeListingPage(KListingRows);
  return page;
}

// A file row as the later release writes it, spread over lines as its template does.
std::string LinkRow(std::size_t index) {
  const std::string name = SyntheticFileName(index);
  const std::string revision = "1." + std::to_string(1 + index % 17);
  return "<tr class=\"vc_row_odd\">\n<td style=\"width: 1%;\">\n\n<a name=\"" + name + "\" href=\"" +
         KLinkBase + name + "?view=log\" title=\"View file revision log\">\n\n"
         "<img src=\"/cgi-bin/viewvc.cgi/*docroot*/images/text.png\" alt=\"\" class=\"vc_icon\" />\n" +
         name + "</a>\n\n</td>\n<td style=\"white-space: nowrap;\">&nbsp;<a href=\"" + KLinkBase + name +
         "?revision=" + revision + "&amp;view=markup\" title=\"View file contents\"><strong>" + revision +
         "</strong></a>\n</td>\n<td>&nbsp;42 minutes</td>\n<td>&nbsp;alice</td>\n</tr>\n";
}

const std::string& LinkPage() {
  static const std::string page = [] {
    std::string text = "<html>\n<head>\n<meta name=\"generator\" content=\"ViewVC 1.1.32\" />\n</head>\n<body>\n"
                       "<a href=\"" + KLinkBase + "?sortby=date#dirlist\">Age</a>\n";
    for (std::size_t i = 0; i < KListingRows; ++i) text += LinkRow(i);
    return text + "</body>\n</html>\n";
  }();
  return page;
}

std::int64_t LinesOf(const std::string& page) { return static_cast<std::int64_t>(SplitLines(page).size()); }

// The listing as the crawl reads it: the whole page read first, its viewer looked for, then read.
void BM_ReadWholeThenParseFromSocket(benchmark::State& state) {
  static const std::string response = WithHead(LinePatternPage());
  TCrawlContext context;
  for (auto _ : state) {
    TSocketFeed feed(response);
    AttachReader(context.FConnection, feed.ReaderFd());
    const std::string page = ReadListingBody(context.FConnection);
    context.FPending = ReadListingPage(page, context.FOrigin, KBase);
    if (context.FPending.size() != KListingRows) {
      state.SkipWithError("the parser did not push one target per row");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * LinesOf(LinePatternPage()));
}
BENCHMARK(BM_ReadWholeThenParseFromSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pure readers on a page in memory, per page line.
void BM_ReadPageWithLinePatterns(benchmark::State& state) {
  for (auto _ : state) {
    const auto targets = ReadListingPage(LinePatternPage(), KOrigin, KBase);
    if (targets.size() != KListingRows) {
      state.SkipWithError("the line patterns did not find one target per row");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * LinesOf(LinePatternPage()));
}
BENCHMARK(BM_ReadPageWithLinePatterns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPageWithLinks(benchmark::State& state) {
  for (auto _ : state) {
    const auto targets = ReadListingPage(LinkPage(), KOrigin, KLinkBase);
    if (targets.size() != KListingRows || targets.back().FRevision.empty()) {
      state.SkipWithError("the link reader did not find one file per row");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * LinesOf(LinkPage()));
}
BENCHMARK(BM_ReadPageWithLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
