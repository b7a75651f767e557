#include "http/response_reader.h"

#include <algorithm>

#include "http/line_buffer.h"
#include "http/messages.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

void TResponseReader::Reset() { *this = TResponseReader(); }

void TResponseReader::Feed(std::string_view bytes, std::string& body) {
  if (!FHeadEnded) FeedHead(bytes);
  if (FHeadEnded && !bytes.empty()) FeedBody(bytes, body);
}

void TResponseReader::FeedHead(std::string_view& bytes) {
  while (!FHeadEnded && !bytes.empty()) {
    const auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      if (FPartial.size() + bytes.size() > KMaxLineBytes) Fail(KMsgLineTooLong);
      FPartial.append(bytes);
      bytes = {};
      return;
    }
    if (FPartial.size() + lf > KMaxLineBytes) Fail(KMsgLineTooLong);
    FPartial.append(bytes.substr(0, lf));
    bytes.remove_prefix(lf + 1);
    EndHeadLine();
  }
}

void TResponseReader::EndHeadLine() {
  // A CR before the LF belongs to the line end: heads whose lines end in a bare LF are read
  // as browsers read them.
  if (!FPartial.empty() && FPartial.back() == '\r') FPartial.pop_back();
  if (FPartial.empty()) {
    FHeadEnded = true;
    FBodyDone = FLength == std::uint64_t{0};
    return;
  }
  if (const auto length = ContentLengthOf(FPartial)) FLength = length;
  FLines.push_back(std::move(FPartial));
  FPartial.clear();
}

void TResponseReader::FeedBody(std::string_view bytes, std::string& body) {
  if (FBodyDone) return;
  if (FLength) {
    // Bytes beyond the body's length are not the body's: they are dropped.
    const std::uint64_t left = *FLength - FBodyReceived;
    bytes = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size())));
    FBodyDone = bytes.size() == left;
  }
  FBodyReceived += bytes.size();
  body.append(bytes);
}

void TResponseReader::FeedEnd() {
  if (!FHeadEnded) Fail(KMsgTruncated);
  if (FLength && FBodyReceived < *FLength) Fail(KMsgTruncated);
  FBodyDone = true;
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
