#include "crawl/listing_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "crawl/listing_reader.h"
#include "http/line_buffer.h"
#include "http/line_reader.h"
#include "http/messages.h"
#include "http/response_receive.h"
#include "platform/crawl_error.h"

namespace {

// Where the line after the last LF of page[from, end) begins, or `lineStart` when there is none.
std::size_t LineStartAfter(const std::string& page, std::size_t from, std::size_t lineStart) {
  const void* lf = memrchr(page.data() + from, '\n', page.size() - from);
  if (lf == nullptr) return lineStart;
  return static_cast<std::size_t>(static_cast<const char*>(lf) - page.data()) + 1;
}

}  // namespace

std::string ReadListingBody(TConnection& connection) {
  // The page is received straight into its own buffer, in the line reader's receives: the
  // lines are only ever joined again, so they are not cut apart. Only the line being
  // received is held to the line length limit, as the line reader holds it.
  std::string page = std::move(connection.FBuffer);
  connection.FBuffer.clear();
  connection.FSearched = 0;
  // A page that says its length is given its room at once (a receive past it included),
  // within the line limit, so a long page is not copied as it grows.
  if (const auto length = connection.FResponse.ContentLength())
    page.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, KMaxLineBytes)) + KLineChunk);
  std::size_t lineStart = LineStartAfter(page, 0, 0);
  for (;;) {
    if (page.size() - lineStart > KMaxLineBytes) Fail(KMsgLineTooLong);
    const std::size_t old = page.size();
    page.resize(old + KLineChunk);
    const int n = ReceiveResponse(connection, page.data() + old, KLineChunk);
    page.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
    lineStart = LineStartAfter(page, old, lineStart);
  }
  if (!page.empty() && page.back() != '\n') page.push_back('\n');
  connection.FEndOfData = true;
  return page;
}

void ParseListing(TCrawlContext& context, const std::string& base) {
  ParseListing(context.FConnection, context.FOrigin, base, context.FPending);
}

void ParseListing(TConnection& connection, const TLinkOrigin& origin, const std::string& base,
                  std::vector<TListedTarget>& found) {
  const std::string page = ReadListingBody(connection);
  MoveTargets(ReadListingPage(page, origin, base), found);
}
