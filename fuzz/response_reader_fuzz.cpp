// The response reader on arbitrary bytes cut at arbitrary points: what it reads (head lines,
// body, the failure, whether the connection may be kept) never depends on where the receives
// were cut (the judgement of the head's lengths and codings included), a body never passes
// its Content-Length nor the bytes it came in, and no head line holds a LF. Half the inputs get a chunked head first, so the chunk syntax itself is explored.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/response_reader.h"
#include "platform/crawl_error.h"

namespace {

struct TRead {
  std::vector<std::string> FHead;
  std::string FBody;
  std::string FFailure;
  bool FMayKeep = false;
  bool operator==(const TRead&) const = default;
};

bool ContainsIgnoringCase(const std::string& text, std::string_view word) {
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

TRead Read(const std::string& bytes, const std::vector<std::size_t>& sizes) {
  TResponseReader reader;
  TRead read;
  std::size_t from = 0;
  try {
    for (std::size_t i = 0; from < bytes.size(); ++i) {
      const std::size_t size = i < sizes.size() ? sizes[i] : bytes.size() - from;
      reader.Feed(std::string_view(bytes).substr(from, size), read.FBody);
      from += size;
      while (auto line = reader.NextHeadLine()) read.FHead.push_back(*line);
    }
    if (reader.HeadEnded()) reader.CheckHead();
    read.FMayKeep = reader.MayKeepConnection();
    reader.FeedEnd();
  } catch (const ECrawlError& e) {
    while (auto line = reader.NextHeadLine()) read.FHead.push_back(*line);
    read.FFailure = e.Message();
  }
  // Coding names ignore case ("chunkEd" is chunked): any spelling may make the body chunked,
  // and then a Content-Length beside it does not bound it.
  const bool chunked = ContainsIgnoringCase(bytes, "chunked");
  if (const auto length = reader.ContentLength(); length && !chunked && read.FBody.size() > *length) __builtin_trap();
  if (read.FBody.size() > bytes.size()) __builtin_trap();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> sizes;
  for (int i = provider.ConsumeIntegralInRange(0, 16); i > 0; --i) sizes.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 64));
  const bool chunkedHead = provider.ConsumeBool();
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  if (chunkedHead) bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + bytes;
  const TRead whole = Read(bytes, {});
  if (!(Read(bytes, sizes) == whole)) __builtin_trap();
  for (const auto& line : whole.FHead)
    if (line.find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
