// ReadUntil over a real socket whose writer cuts the stream where the input says, asking
// for CR LF or LF as the input says, with or without a body length the input gives: every
// line, and where the data ends, must be exactly what a plain split of the stream (cut at
// that length) gives, whatever the receives looked like; a stream shorter than the length
// must fail with "transfert incomplet" where the data runs out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/line_reader.h"
#include "http/request.h"
#include "http/messages.h"
#include "http/response_receive.h"
#include "platform/crawl_error.h"
#include "tests/support/split_feed.h"
#include "tests/support/null_log_sink.h"

namespace {

struct TExpected {
  std::string FLine;
  bool FEndOfData;
  bool FFound;  // the line ended in the delimiter
};

// What ReadUntil must return next, from the whole stream and the position reached so far.
TExpected Split(const std::string& stream, std::size_t& at, std::string_view delimiter) {
  const auto found = stream.find(delimiter, at);
  if (found == std::string::npos) {
    TExpected rest{stream.substr(at), at == stream.size(), false};
    at = stream.size();
    return rest;
  }
  TExpected line{stream.substr(at, found - at), false, true};
  at = found + delimiter.size();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 24));
  for (auto& cut : cuts) cut = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const auto delimiters = input.ConsumeIntegral<std::uint32_t>();
  const auto lengthWord = input.ConsumeIntegral<std::uint16_t>();
  std::optional<std::uint64_t> length;
  if (lengthWord & 1) length = lengthWord >> 1;
  const std::string stream = input.ConsumeRemainingBytesAsString();
  const bool short_ = length && *length > stream.size();
  const std::string body = length && !short_ ? stream.substr(0, *length) : stream;

  // The body follows a head that gives its length, if any, as a server's would.
  std::string head = "HTTP/1.0 200 OK\r\n";
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  TSplitFeed feed(head + "\r\n" + stream, cuts);
  TAbortSignal abort;
  TConnection connection(abort);
  connection.FSocket = feed.ReaderFd();
  BeginResponse(connection);
  TNullLogSink log;
  ReadResponseHead(connection, log);
  std::size_t at = 0;
  for (unsigned call = 0;; ++call) {
    const std::string_view delimiter = (delimiters >> (call % 32)) & 1 ? "\r\n" : "\n";
    const TExpected expected = Split(body, at, delimiter);
    if (short_ && !expected.FFound) {
      try {
        ReadUntil(connection, delimiter);
      } catch (const ECrawlError& e) {
        if (e.Message() == KMsgTruncated) break;
      }
      __builtin_trap();
    }
    const std::string line = ReadUntil(connection, delimiter);
    if (line != expected.FLine || connection.FEndOfData != expected.FEndOfData) __builtin_trap();
    if (expected.FEndOfData) break;
  }
  if ((!short_ && !connection.FBuffer.empty()) || !feed.Finish()) __builtin_trap();
  // The socket belongs to the feed.
  connection.FSocket = ws::INVALID_SOCKET;
  return 0;
}
