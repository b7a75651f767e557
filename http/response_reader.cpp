#include "http/response_reader.h"

#include <algorithm>

#include "http/messages.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

void TResponseReader::Reset(bool codingsAsked) {
  *this = TResponseReader();
  FCodingsAsked = codingsAsked;
}

void TResponseReader::Feed(std::string_view bytes, std::string& body) {
  if (!bytes.empty()) FStarted = true;
  if (!FHeadEnded) FeedHead(bytes);
  if (FHeadEnded && !bytes.empty()) FeedBody(bytes, body);
}

void TResponseReader::FeedHead(std::string_view& bytes) {
  while (!FHeadEnded && !bytes.empty()) {
    const auto lf = bytes.find('\n');
    const std::size_t taken = lf == std::string_view::npos ? bytes.size() : lf + 1;
    // Every line is held until it is taken, so the head as a whole is bounded, not only a
    // line of it.
    if (FHeadBytes + taken > KMaxHeadBytes) Fail(KMsgHeadTooLarge);
    FHeadBytes += taken;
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
  if (!FInterim) FLines.push_back(std::move(FPartial));
  FPartial.clear();
}

void TResponseReader::ReadHeader(const std::string& line) {
  if (!FStatusRead) {
    FStatusRead = true;
    FInterim = IsInterimStatus(line);
    FPersistent = IsPersistentVersion(line);
    return;
  }
  if (FInterim) return;
  if (IsContentLength(line)) {
    const auto length = ContentLengthOf(line);
    FBadLength = FBadLength || !length;
    FLengthsDiffer = FLengthsDiffer || (length && FLength && *length != *FLength);
    if (length) FLength = length;
  }
  if (const auto chunked = ChunkedOf(line)) {
    FChunkedCoding = *chunked;
    FCoded = !*chunked;
  }
  if (const auto coding = CodingOf(line)) {
    const auto asked = FCodingsAsked && IsContentEncoding(line) ? ContentCodingNamed(*coding) : std::nullopt;
    // One coding of those asked for is decoded by the body's reader; any other, or a second
    // one on top, is refused.
    if (asked && !FContentCoding && !FCoding)
      FContentCoding = asked;
    else if (!FCoding)
      FCoding = coding;
  }
  if (AsksToClose(line)) FAsksClose = true;
}

void TResponseReader::EndHead() {
  if (FInterim) {
    // The final answer follows on: its head is read as if it came first.
    FStatusRead = false;
    FInterim = false;
    return;
  }
  FHeadEnded = true;
  // A chunked body ends with its last chunk, whatever Content-Length says.
  if (FChunkedCoding)
    FFraming = TFraming::Chunked;
  else if (FLength)
    FFraming = TFraming::Length;
  FBodyDone = FFraming == TFraming::Length && *FLength == 0;
}

void TResponseReader::FeedBody(std::string_view bytes, std::string& body) {
  if (FFraming == TFraming::Chunked && !FBodyDone) {
    const std::size_t used = FChunks.Feed(bytes, body);
    FBodyDone = FChunks.Ended();
    FStray = used < bytes.size();
    return;
  }
  body.append(bytes.substr(0, TakeRawBody(bytes.size())));
}

std::size_t TResponseReader::TakeRawBody(std::size_t count) {
  if (FBodyDone) {
    FStray = FStray || count > 0;
    return 0;
  }
  if (FFraming == TFraming::Length) {
    // Bytes beyond the body's length are not the body's: they are dropped.
    const std::uint64_t left = *FLength - FBodyReceived;
    FStray = count > left;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
    FBodyDone = count == left;
  }
  FBodyReceived += count;
  return count;
}

void TResponseReader::FeedEnd() {
  FPeerClosed = true;
  if (!FHeadEnded) Fail(KMsgTruncated);
  if (FFraming == TFraming::Length && FBodyReceived < *FLength) Fail(KMsgTruncated);
  if (FFraming == TFraming::Chunked && !FChunks.Ended()) Fail(KMsgTruncated);
  FBodyDone = true;
}

void TResponseReader::CheckHead() const {
  if (FFraming != TFraming::Chunked && FBadLength) Fail(KMsgBadLength);
  if (FFraming != TFraming::Chunked && FLengthsDiffer) Fail(KMsgLengthsDiffer);
  if (FCoding) Fail(KMsgUnaskedCoding + *FCoding);
}

bool TResponseReader::MayKeepConnection() const {
  return FPersistent && !FAsksClose && !FCoded && FBodyDone && !FPeerClosed && !FStray &&
         FFraming != TFraming::ToClose && !FBadLength && !FLengthsDiffer;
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
