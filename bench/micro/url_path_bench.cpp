// UrlToLocalPath on file targets of growing length, plain and with escapes: the cost per
// byte should not grow with the length.
#include <benchmark/benchmark.h>

#include "mirror/url_path.h"

namespace {

struct TTargetPath {
  std::string FEncoded;
  std::string FDecoded;  // what UrlToLocalPath must give
};

// A path of about `length` bytes below the script; with `escapes`, one byte in eight is
// written as a percent escape ("%20", "%25", "%2B").
TTargetPath MakeTargetPath(std::size_t length, bool escapes) {
  static const char* const KEscapes[] = {"%20", "%25", "%2B"};
  static const char KDecoded[] = {' ', '%', '+'};
  TTargetPath path{"/cgi-bin/viewcvs.cgi/mod", "/cgi-bin/viewcvs.cgi/mod"};
  for (std::size_t i = 0; path.FEncoded.size() < length; ++i) {
    const char plain = static_cast<char>('a' + i % 26);
    const bool escaped = escapes && i % 8 == 7;
    if (i % 12 == 0) {
      path.FEncoded += '/';
      path.FDecoded += '/';
    }
    path.FEncoded += escaped ? KEscapes[i % 3] : std::string(1, plain);
    path.FDecoded += escaped ? KDecoded[i % 3] : plain;
  }
  path.FEncoded += ".c";
  path.FDecoded += ".c";
  return path;
}

// Args: target length in bytes, and 1 for escapes.
void BM_UrlToLocalPath(benchmark::State& state) {
  const TTargetPath path = MakeTargetPath(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    std::string local = UrlToLocalPath(path.FEncoded);
    benchmark::DoNotOptimize(local.data());
  }
  if (UrlToLocalPath(path.FEncoded) != path.FDecoded) state.SkipWithError("the path was decoded wrongly");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * path.FEncoded.size()));
}
BENCHMARK(BM_UrlToLocalPath)->ArgsProduct({{64, 512, 4096}, {0, 1}});

}  // namespace
