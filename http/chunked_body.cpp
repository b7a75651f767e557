/*
 * Decodes a chunked HTTP body from pieces cut at any point. Feed runs a state machine on FPart:
 * size line, data, the line end after it, then the next size line, until a zero size leads to the
 * trailer, whose empty line ends the body. A partial line waits in FLine and the count of data
 * bytes still due in FLeft, so the next Feed resumes mid-element.
 */
#include "http/chunked_body.h"

#include <algorithm>

#include "http/messages.h"
#include "platform/crawl_error.h"
#include "platform/hex_digit.h"

namespace {

// The size a chunk's size line gives, its extensions and the blanks before them left out.
std::uint64_t ChunkSizeOf(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, line.find(';'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty()) Fail(KMsgBadChunkSize);
  std::uint64_t size = 0;
  for (const char c : line) {
    const int digit = HexDigitValue(c);
    // Sixteen hex digits fill 64 bits; one more would wrap around.
    if (digit < 0 || size >> 60 != 0) Fail(KMsgBadChunkSize);
    // "1A" gives 1, then 1 << 4 | 10 = 26.
    size = size << 4 | static_cast<std::uint64_t>(digit);
  }
  return size;
}

}  // namespace

bool TChunkedBody::TakeLine(std::string_view& bytes) {
  const auto lf = bytes.find('\n');
  const std::size_t count = lf == std::string_view::npos ? bytes.size() : lf;
  // Checked before appending and against what earlier pieces left in FLine, so a line without a LF
  // cannot grow past the limit; a CR counts towards it.
  if (FLine.size() + count > KMaxLineBytes) Fail(KMsgLineTooLong);
  FLine.append(bytes.substr(0, count));
  bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  return lf != std::string_view::npos;
}

void TChunkedBody::EndSizeLine() {
  FLeft = ChunkSizeOf(FLine);
  FLine.clear();
  FPart = FLeft == 0 ? TPart::Trailer : TPart::Data;
}

void TChunkedBody::EndTrailerLine() {
  if (!FLine.empty() && FLine.back() == '\r') FLine.pop_back();
  // Trailer fields are dropped; only an empty line ends the body.
  if (FLine.empty()) FPart = TPart::Ended;
  FLine.clear();
}

std::size_t TChunkedBody::Feed(std::string_view bytes, std::string& body) {
  const std::size_t given = bytes.size();
  while (!bytes.empty() && FPart != TPart::Ended) {
    switch (FPart) {
      case TPart::Size:
        if (TakeLine(bytes)) EndSizeLine();
        break;
      case TPart::Data: {
        // The minimum is taken in 64 bits, so narrowing cannot cut a huge FLeft short.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(FLeft, bytes.size()));
        body.append(bytes.substr(0, count));
        bytes.remove_prefix(count);
        FLeft -= count;
        if (FLeft == 0) FPart = TPart::DataCr;
        break;
      }
      case TPart::DataCr:
        // CR LF ends a chunk's data; a bare LF is taken too, as in the head.
        if (bytes.front() != '\r' && bytes.front() != '\n') Fail(KMsgBadChunkEnd);
        FPart = bytes.front() == '\r' ? TPart::DataLf : TPart::Size;
        bytes.remove_prefix(1);
        break;
      case TPart::DataLf:
        if (bytes.front() != '\n') Fail(KMsgBadChunkEnd);
        FPart = TPart::Size;
        bytes.remove_prefix(1);
        break;
      case TPart::Trailer:
        if (TakeLine(bytes)) EndTrailerLine();
        break;
      case TPart::Ended:
        break;
    }
  }
  // Less than given when the body ended inside this piece: the bytes after it stay with the
  // caller.
  return given - bytes.size();
}
