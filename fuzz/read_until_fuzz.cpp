// ReadUntil over a real socket whose writer cuts the stream where the input says, asking
// for CR LF or LF as the input says: every line, and where the data ends, must be exactly
// what a plain split of the whole stream gives, whatever the receives looked like.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http/line_reader.h"
#include "tests/support/split_feed.h"

namespace {

struct TExpected {
  std::string FLine;
  bool FEndOfData;
};

// What ReadUntil must return next, from the whole stream and the position reached so far.
TExpected Split(const std::string& stream, std::size_t& at, std::string_view delimiter) {
  const auto found = stream.find(delimiter, at);
  if (found == std::string::npos) {
    TExpected rest{stream.substr(at), at == stream.size()};
    at = stream.size();
    return rest;
  }
  TExpected line{stream.substr(at, found - at), false};
  at = found + delimiter.size();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 24));
  for (auto& cut : cuts) cut = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const auto delimiters = input.ConsumeIntegral<std::uint32_t>();
  const std::string stream = input.ConsumeRemainingBytesAsString();

  TSplitFeed feed(stream, cuts);
  TAbortSignal abort;
  TConnection connection(abort);
  connection.FSocket = feed.ReaderFd();
  std::size_t at = 0;
  for (unsigned call = 0;; ++call) {
    const std::string_view delimiter = (delimiters >> (call % 32)) & 1 ? "\r\n" : "\n";
    const std::string line = ReadUntil(connection, delimiter);
    const TExpected expected = Split(stream, at, delimiter);
    if (line != expected.FLine || connection.FEndOfData != expected.FEndOfData) __builtin_trap();
    if (expected.FEndOfData) break;
  }
  if (!connection.FBuffer.empty() || !feed.Finish()) __builtin_trap();
  // The socket belongs to the feed.
  connection.FSocket = ws::INVALID_SOCKET;
  return 0;
}
