// ReadUntil over a real socket: 10 MiB cut into lines from 40 bytes to one single body.
// Against a plain drain of the same stream with the same 80-byte receives, it shows what
// the line assembly adds; across line lengths, whether it stays linear. The drains with
// other receive sizes show what the fixed receive sizes cost by themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "bench/micro/bench_data.h"
#include "bench/micro/socket_feed.h"
#include "http/line_reader.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

namespace {

const std::string& StreamOf(std::size_t lineBytes) {
  static std::map<std::size_t, std::string> streams;
  auto [it, added] = streams.try_emplace(lineBytes);
  if (added) it->second = MakeLines(KStreamBytes, lineBytes);
  return it->second;
}

// Arg: bytes per line including its LF; 0 is one 10 MiB body with no LF at all.
void BM_ReadUntil(benchmark::State& state) {
  const auto lineBytes = static_cast<std::size_t>(state.range(0));
  const std::string& stream = StreamOf(lineBytes);
  const auto lineEnds = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\n'));
  const std::size_t expectedLines = lineEnds + (stream.back() == '\n' ? 0 : 1);
  const std::string response = WithHead(stream);
  TAbortSignal abort;
  TConnection connection(abort);
  for (auto _ : state) {
    TSocketFeed feed(response);
    AttachReader(connection, feed.ReaderFd());
    std::size_t lines = 0, bytes = 0;
    for (;;) {
      const std::string line = ReadUntil(connection, "\n");
      if (connection.FEndOfData) break;
      ++lines;
      bytes += line.size();
      benchmark::DoNotOptimize(line.data());
    }
    if (lines != expectedLines || bytes != stream.size() - lineEnds) {
      state.SkipWithError("ReadUntil returned other lines than were sent");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * KStreamBytes));
}
BENCHMARK(BM_ReadUntil)
    ->Arg(40)->Arg(320)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(KStreamBytes)->Arg(0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the readers: the same 10 MiB drained with receives of the given size and no
// other work, taken from the kernel in batches as the crawler's are. 80 and 512 bytes are
// the line and body receives; 64 KiB is what a client free to choose would take.
void BM_Drain(benchmark::State& state) {
  const std::string& stream = StreamOf(40);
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
BENCHMARK(BM_Drain)->Arg(KLineChunk)->Arg(512)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
