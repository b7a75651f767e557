#include "crawl/listing_download.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "http/content_decoder.h"
#include "http/messages.h"
#include "platform/crawl_error.h"
#include "platform/page_prefault.h"
#include "platform/receive_batch.h"

namespace {

// How much of a page one receive asks for: what one read-ahead would take.
constexpr int KPagePiece = static_cast<int>(TReceiveBatch::KMinBytes);
static_assert(static_cast<std::size_t>(KPagePiece) <= KMaxLineBytes, "a line inside one piece is never too long");

// The most a listing page may hold. The page is held whole until it is read for links; the
// wordiest viewer writes about 650 bytes a file (ViewVC 1.1), so this holds some 100,000
// files' rows, more than any folder of a CVS repository has, and keeps a server from filling
// memory.
constexpr std::size_t KMaxPageBytes = 64u << 20;
constexpr const char* KMsgPageTooLarge = "listing page too large (over 64 MiB)";

// Where the line after the last LF of page[from, end) begins, or `lineStart` when there is none.
std::size_t LineStartAfter(const std::string& page, std::size_t from, std::size_t lineStart) {
  const void* lf = memrchr(page.data() + from, '\n', page.size() - from);
  if (lf == nullptr) return lineStart;
  return static_cast<std::size_t>(static_cast<const char*>(lf) - page.data()) + 1;
}

// Where the line being received begins once page[from, end) has come after the line that
// began at `lineStart`. Raises "ligne trop longue..." when that line, ended or not, holds
// more than 16 MiB; a line that begins and ends in the new bytes is shorter than a piece.
std::size_t NextLineStart(const std::string& page, std::size_t from, std::size_t lineStart) {
  const void* lf = memchr(page.data() + from, '\n', page.size() - from);
  const std::size_t lineEnd = lf == nullptr ? page.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - page.data());
  if (lineEnd - lineStart > KMaxLineBytes) Fail(KMsgLineTooLong);
  return LineStartAfter(page, lineEnd, lineStart);
}

// A page that came in a content coding, decoded as its bytes arrive: the decoded page is
// held to the same limits as a plain one, and the coded bytes are never held beyond one
// receive, so a small body that decodes to gigabytes stops at the page limit.
std::string ReadCodedListingBody(TConnection& connection, TContentCoding coding) {
  TContentDecoder decoder(coding);
  std::string page;
  const auto coded = std::make_unique_for_overwrite<char[]>(KPagePiece);
  std::size_t lineStart = 0;
  for (;;) {
    const int n = connection.ReceiveBody(coded.get(), KPagePiece);
    if (n == 0) break;
    const std::size_t old = page.size();
    if (!decoder.DecodeAppend(std::string_view(coded.get(), static_cast<std::size_t>(n)), page, KMaxPageBytes))
      Fail(KMsgPageTooLarge);
    lineStart = NextLineStart(page, old, lineStart);
  }
  decoder.End();
  if (!page.empty() && page.back() != '\n') page.push_back('\n');
  return page;
}

}  // namespace

std::string ReadListingBody(TConnection& connection) {
  if (const auto coding = connection.Response().ContentCoding()) return ReadCodedListingBody(connection, *coding);
  // The page is received a read-ahead's worth at a time and kept as it came: the lines are
  // only ever joined again, so they are not cut apart. Every line is held to the line length
  // limit as its end (or the end of the bytes so far) comes in.
  std::string page;
  // A page that says its length is given its room at once (a receive past it included),
  // within the line limit, so a long page is not copied as it grows.
  const auto length = connection.Response().ContentLength();
  if (length && *length > KMaxPageBytes) Fail(KMsgPageTooLarge);
  if (length) page.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, KMaxLineBytes)) + KPagePiece);
  // A big page's room is made present while its first bytes come in, where that room holds
  // the whole body and so never moves.
  const bool roomHoldsAll = length && *length <= KMaxLineBytes && page.size() <= *length;
  const TPagePrefault prefault(page.data() + page.size(), roomHoldsAll ? page.capacity() - page.size() : 0);
  std::size_t lineStart = NextLineStart(page, 0, 0);
  // Each receive goes to one piece of room, left as it is between receives, and only what
  // came is added to the page: room the page grew by would be zeroed first, however little
  // a receive brings.
  const auto piece = std::make_unique_for_overwrite<char[]>(KPagePiece);
  for (;;) {
    const int n = connection.ReceiveBody(piece.get(), KPagePiece);
    if (n == 0) break;
    const std::size_t old = page.size();
    page.append(piece.get(), static_cast<std::size_t>(n));
    if (page.size() > KMaxPageBytes) Fail(KMsgPageTooLarge);
    lineStart = NextLineStart(page, old, lineStart);
  }
  if (!page.empty() && page.back() != '\n') page.push_back('\n');
  return page;
}
