// The listing parser: a 10,000-row page read from a real socket, the same page through the
// pure scanner alone, and 10 MiB of page text cut into 40-byte lines or sent as one line.
#include <benchmark/benchmark.h>

#include "bench/micro/bench_data.h"
#include "bench/micro/socket_feed.h"
#include "crawl/listing/line_patterns.h"
#include "crawl/listing/reader.h"
#include "crawl/listing_download.h"

namespace {

const std::string KBase = "/cgi-bin/viewcvs.cgi/flat/";

const std::string& BigPage() {
  static const std::string page = MakeListingPage(KListingRows);
  return page;
}

// Parses the page of `response` (WithHead bytes) from a socket; the count of targets pushed.
long ParseFromSocket(TCrawlContext& context, const std::string& response) {
  TSocketFeed feed(response);
  AttachReader(context.FConnection, feed.ReaderFd());
  const std::string page = ReadListingBody(context.FConnection);
  context.FPending = ReadListingPage(page, context.FOrigin, KBase);
  return static_cast<long>(context.FPending.size());
}

void BM_ParseListingPage(benchmark::State& state) {
  const std::string response = WithHead(BigPage());
  TCrawlContext context;
  for (auto _ : state) {
    if (ParseFromSocket(context, response) != static_cast<long>(KListingRows) ||
        context.FPending.back().FTarget != KBase + SyntheticFileName(KListingRows - 1) + "?rev=1." +
                                       std::to_string(1 + (KListingRows - 1) % 17)) {
      state.SkipWithError("the parser did not push one revision target per row");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigPage().size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_ParseListingPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page through the scanner alone: the parser's cost without the socket.
void BM_ScanListingPage(benchmark::State& state) {
  const auto lines = SplitLines(BigPage());
  for (auto _ : state) {
    TLinePatterns scanner;
    std::size_t links = 0;
    for (const auto line : lines)
      if (auto link = scanner.ScanLine(line)) {
        ++links;
        benchmark::DoNotOptimize(link->data());
      }
    if (links != KListingRows) {
      state.SkipWithError("the scanner did not find one link per row");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigPage().size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_ScanListingPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: bytes per line including its LF; 0 is 10 MiB with no LF. No line holds a link.
void BM_ParseListingLines(benchmark::State& state) {
  const std::string response = WithHead(MakeLines(KStreamBytes, static_cast<std::size_t>(state.range(0))));
  TCrawlContext context;
  for (auto _ : state) {
    if (ParseFromSocket(context, response) != 0) {
      state.SkipWithError("the parser found links in text without anchors");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * KStreamBytes));
}
BENCHMARK(BM_ParseListingLines)->Arg(40)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
