#include "http/response_reader.h"

#include <algorithm>

#include "http/messages.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

void TResponseReader::Reset(bool codingsAsked) {
  *this = TResponseReader();
  FCodingsAsked = codingsAsked;
}

void TResponseReader::FailWith(const std::string& message) {
  FPart = TPart::Failed;
  Fail(message);
}

void TResponseReader::Feed(std::string_view bytes, std::string& body) {
  switch (FPart) {
    case TPart::StatusLine:
    case TPart::InterimHead:
    case TPart::Headers:
      FeedHead(bytes);
      // What follows the head in the same bytes is the body's.
      if (!bytes.empty() && !InHead()) Feed(bytes, body);
      return;
    case TPart::Chunked:
      return FeedChunks(bytes, body);
    case TPart::BodyByLength:
    case TPart::ToClose:
    case TPart::Done:
      body.append(bytes.substr(0, TakeRawBody(bytes.size())));
      return;
    case TPart::Failed:
      return;
  }
}

void TResponseReader::FeedHead(std::string_view& bytes) {
  while (InHead() && !bytes.empty()) {
    const auto lf = bytes.find('\n');
    const std::size_t taken = lf == std::string_view::npos ? bytes.size() : lf + 1;
    // Every line is held until it is taken, so the head as a whole is bounded, not only a
    // line of it.
    FHeadBytes += taken;
    if (FHeadBytes > KMaxHeadBytes) FailWith(KMsgHeadTooLarge);
    FPartial.append(bytes.substr(0, lf == std::string_view::npos ? taken : lf));
    bytes.remove_prefix(taken);
    if (lf != std::string_view::npos) EndHeadLine();
  }
}

void TResponseReader::EndHeadLine() {
  // A CR before the LF belongs to the line end: heads whose lines end in a bare LF are read
  // as browsers read them.
  if (!FPartial.empty() && FPartial.back() == '\r') FPartial.pop_back();
  if (FPartial.empty()) return EndHead();
  ReadHeader(FPartial);
  // An interim answer's lines are no part of the answer: they are not shown.
  if (FPart != TPart::InterimHead) FLines.push_back(std::move(FPartial));
  FPartial.clear();
}

void TResponseReader::ReadHeader(const std::string& line) {
  switch (FPart) {
    case TPart::StatusLine:
      FHead.FPersistent = IsPersistentVersion(line);
      FPart = IsInterimStatus(line) ? TPart::InterimHead : TPart::Headers;
      return;
    case TPart::Headers:
      break;
    default:
      return;
  }
  if (IsContentLength(line)) {
    const auto length = ContentLengthOf(line);
    FHead.FBadLength = FHead.FBadLength || !length;
    FHead.FLengthsDiffer = FHead.FLengthsDiffer || (length && FHead.FLength && *length != *FHead.FLength);
    if (length) FHead.FLength = length;
  }
  if (const auto chunked = ChunkedOf(line)) {
    FHead.FChunked = *chunked;
    FHead.FOtherTransferCoding = !*chunked;
  }
  if (const auto coding = CodingOf(line)) {
    const auto asked = FCodingsAsked && IsContentEncoding(line) ? ContentCodingNamed(*coding) : std::nullopt;
    // One coding of those asked for is decoded by the body's reader; any other, or a second
    // one on top, is refused.
    if (asked && !FHead.FContentCoding && !FHead.FRefusedCoding)
      FHead.FContentCoding = asked;
    else if (!FHead.FRefusedCoding)
      FHead.FRefusedCoding = coding;
  }
  if (AsksToClose(line)) FHead.FAsksClose = true;
}

void TResponseReader::EndHead() {
  switch (FPart) {
    case TPart::InterimHead:
      // The final answer follows on: its head is read as if it came first.
      FPart = TPart::StatusLine;
      return;
    case TPart::StatusLine:
    case TPart::Headers:
      break;
    default:
      return;
  }
  // A chunked body ends with its last chunk, whatever Content-Length says.
  if (FHead.FChunked)
    FPart = TPart::Chunked;
  else if (FHead.FLength)
    FPart = *FHead.FLength == 0 ? TPart::Done : TPart::BodyByLength;
  else
    FPart = TPart::ToClose;
}

void TResponseReader::FeedChunks(std::string_view bytes, std::string& body) {
  std::size_t used = 0;
  try {
    used = FChunks.Feed(bytes, body);
  } catch (...) {
    FPart = TPart::Failed;
    throw;
  }
  if (FChunks.Ended()) FPart = TPart::Done;
  FStray = used < bytes.size();
}

std::size_t TResponseReader::TakeRawBody(std::size_t count) {
  switch (FPart) {
    case TPart::BodyByLength: {
      // Bytes beyond the body's length are not the body's: they are dropped.
      const std::uint64_t left = *FHead.FLength - FBodyReceived;
      FStray = count > left;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
      if (count == left) FPart = TPart::Done;
      FBodyReceived += count;
      return count;
    }
    case TPart::ToClose:
      FBodyReceived += count;
      return count;
    case TPart::Done:
      FStray = FStray || count > 0;
      return 0;
    default:
      return 0;
  }
}

void TResponseReader::FeedEnd() {
  FPeerClosed = true;
  switch (FPart) {
    case TPart::ToClose:
      FPart = TPart::Done;
      return;
    case TPart::Done:
    case TPart::Failed:
      return;
    default:
      // The head, a body short of its length or its last chunk: the data ended too soon.
      FailWith(KMsgTruncated);
  }
}

void TResponseReader::CheckHead() const {
  if (!FHead.FChunked && FHead.FBadLength) Fail(KMsgBadLength);
  if (!FHead.FChunked && FHead.FLengthsDiffer) Fail(KMsgLengthsDiffer);
  if (FHead.FRefusedCoding) Fail(KMsgUnaskedCoding + *FHead.FRefusedCoding);
}

bool TResponseReader::MayKeepConnection() const {
  // Done without the peer's close is a body that ended where its framing said.
  return FPart == TPart::Done && !FPeerClosed && !FStray && FHead.FPersistent && !FHead.FAsksClose &&
         !FHead.FOtherTransferCoding && !FHead.FBadLength && !FHead.FLengthsDiffer;
}

std::string TResponseReader::TakePartialLine() {
  std::string partial = std::move(FPartial);
  FPartial.clear();
  return partial;
}

std::optional<std::string> TResponseReader::NextHeadLine() {
  if (FLines.empty()) return std::nullopt;
  std::string line = std::move(FLines.front());
  FLines.pop_front();
  return line;
}
