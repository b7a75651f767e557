// VisibleText on log lines: a plain ASCII line should cost no more than copying it, and a
// line with names in UTF-8, Windows-1252 bytes or control characters a few times that.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/visible_text.h"

namespace {

// Arg: 0 plain ASCII, 1 a UTF-8 name, 2 Windows-1252 bytes, 3 control characters.
const std::string& LogLine(std::int64_t kind) {
  static const std::string lines[] = {
      ">> /cgi-bin/viewcvs.cgi/mod/src/module_12/file_0345.c?rev=1.17",
      "-- /home/user/mirror/cgi-bin/viewcvs.cgi/mod/src/caf\xC3\xA9_\xE4\xB8\xAD.txt",
      "impossible de cr\xE9" "er le fichier /home/user/mirror/cgi-bin/viewcvs.cgi/mod/d\xE9p\xF4t",
      "!! /cgi-bin/viewcvs.cgi/mod/\x1B[2J\r../\x1B]0;title\x07?rev=1.1&x=\x9B",
  };
  return lines[kind];
}

void BM_VisibleText(benchmark::State& state) {
  const std::string& line = LogLine(state.range(0));
  for (auto _ : state) {
    std::string shown = VisibleText(line);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_VisibleText)->DenseRange(0, 3);

// The floor: the copy of the line that any conversion makes.
void BM_CopyLine(benchmark::State& state) {
  const std::string& line = LogLine(0);
  for (auto _ : state) {
    std::string copy(line);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_CopyLine);

}  // namespace
