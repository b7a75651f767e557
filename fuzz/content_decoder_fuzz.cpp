// The content decoder on arbitrary bytes cut at arbitrary points and read out in pieces of
// arbitrary sizes: what it gives (the bytes, or the failure) never depends on the cuts nor
// on the output pieces; before a failure, the bytes given so far depend on where it came,
// but one reading's are always the start of the other's. Half the inputs are first compressed by zlib in the wrapping the
// input chooses (gzip, zlib or raw), and must then decode to exactly themselves.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "http/content_decoder.h"
#include "platform/crawl_error.h"
#include "tests/support/compress.h"

namespace {

struct TDecoded {
  std::string FBytes;
  std::string FFailure;
  bool operator==(const TDecoded&) const = default;
};

bool SameReading(const TDecoded& a, const TDecoded& b) {
  if (a.FFailure != b.FFailure) return false;
  if (a.FFailure.empty()) return a.FBytes == b.FBytes;
  const std::size_t shorter = std::min(a.FBytes.size(), b.FBytes.size());
  return a.FBytes.compare(0, shorter, b.FBytes, 0, shorter) == 0;
}

TDecoded Decode(TContentCoding coding, const std::string& coded, const std::vector<std::size_t>& cuts,
                std::size_t outSize) {
  TDecoded decoded;
  try {
    TContentDecoder decoder(coding);
    std::vector<char> out(outSize);
    std::size_t from = 0;
    for (std::size_t i = 0; from < coded.size() || i == 0; ++i) {
      const std::size_t size = i < cuts.size() ? cuts[i] : coded.size() - from;
      std::string_view piece = std::string_view(coded).substr(from, size);
      from += piece.size();
      for (;;) {
        const std::size_t written = decoder.Decode(piece, out);
        decoded.FBytes.append(out.data(), written);
        if (written < out.size()) break;
      }
      if (!piece.empty()) __builtin_trap();
    }
    decoder.End();
  } catch (const ECrawlError& e) {
    decoded.FFailure = e.Message();
  }
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> cuts;
  for (int i = provider.ConsumeIntegralInRange(0, 16); i > 0; --i) cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 64));
  const std::size_t outSize = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
  const int wrap = provider.ConsumeIntegralInRange(0, 2);  // gzip, zlib, raw
  const bool compress = provider.ConsumeBool();
  const int level = provider.ConsumeIntegralInRange(0, 9);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const TContentCoding coding = wrap == 0 ? TContentCoding::Gzip : TContentCoding::Deflate;
  const auto zlibWrap = wrap == 0 ? TZlibWrap::Gzip : wrap == 1 ? TZlibWrap::Zlib : TZlibWrap::Raw;
  const std::string coded = compress ? Compressed(bytes, zlibWrap, level) : bytes;
  const TDecoded whole = Decode(coding, coded, {}, 1 << 16);
  if (!SameReading(Decode(coding, coded, cuts, outSize), whole)) __builtin_trap();
  if (compress && !(whole == TDecoded{bytes, ""})) __builtin_trap();
  return 0;
}
