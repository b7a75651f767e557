// Bare drains of a real socket: what the fixed receive sizes of the head and the body cost
// by themselves.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/micro/bench_data.h"
#include "bench/micro/socket_feed.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

namespace {

const std::string& Stream() {
  static const std::string stream = MakeLines(KStreamBytes, 40);
  return stream;
}

// The floor of the readers: 10 MiB drained with receives of the given size and no other
// work, taken from the kernel in batches as the crawler's are. 80 and 512 bytes are the
// head's and a download's receives; 64 KiB is what a client free to choose would take.
void BM_Drain(benchmark::State& state) {
  const std::string& stream = Stream();
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<char> chunk(size);
  TAbortSignal abort;
  TReceiveBatch batch;
  for (auto _ : state) {
    TSocketFeed feed(stream);
    batch.Reset();
    std::size_t total = 0;
    int n;
    while ((n = ws::Recv(feed.ReaderFd(), chunk.data(), static_cast<int>(size), abort, batch)) > 0)
      total += static_cast<std::size_t>(n);
    if (n < 0 || total != KStreamBytes) {
      state.SkipWithError("the drain lost bytes");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * KStreamBytes));
}
BENCHMARK(BM_Drain)->Arg(80)->Arg(512)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
