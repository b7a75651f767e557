// A response's body through the connection over a real socket whose writer cuts the stream
// where the input says, taken in pieces of the sizes the input says, with or without a
// body length the input gives: the bytes must be exactly those of the stream cut at that
// length, whatever the receives looked like; a stream shorter than the length must fail
// with "transfert incomplet", after giving only bytes of the stream.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/messages.h"
#include "http/request.h"
#include "platform/crawl_error.h"
#include "tests/support/null_log_sink.h"
#include "tests/support/split_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 24));
  for (auto& cut : cuts) cut = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const auto pieces = input.ConsumeIntegral<std::uint32_t>();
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
  // The feed keeps its own end: the connection reads through a copy of it.
  connection.Attach(dup(feed.ReaderFd()));
  connection.BeginResponse();
  TNullLogSink log;
  if (ReadResponseHead(connection, log)) __builtin_trap();
  std::string received;
  char buffer[256];
  for (unsigned call = 0;; ++call) {
    const int piece = 1 + static_cast<int>((pieces >> (call % 24)) & 0xFF);
    int n = 0;
    try {
      n = connection.ReceiveBody(buffer, piece);
    } catch (const ECrawlError& e) {
      if (short_ && e.Message() == KMsgTruncated) break;
      __builtin_trap();
    }
    if (n < 0 || n > piece) __builtin_trap();
    if (n == 0) {
      if (short_ || received != body) __builtin_trap();
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
    if (body.compare(0, received.size(), received) != 0) __builtin_trap();
  }
  connection.Close();
  if (!feed.Finish()) __builtin_trap();
  return 0;
}
