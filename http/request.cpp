#include "http/request.h"

#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/crawl_error.h"
#include "http/line_reader.h"
#include "http/response_head.h"

namespace {

// The first Location of the rest of a head, read to its empty line or the end of data.
std::optional<std::string> ReadLocation(TCrawlContext& context) {
  std::optional<std::string> location;
  for (std::string line = ReadUntil(context, "\r\n"); !line.empty(); line = ReadUntil(context, "\r\n"))
    if (!location) location = LocationOf(line);
  return location;
}

}  // namespace

void RequestPage(TCrawlContext& context, IWindowCalls& window, const std::string& target) {
  if (const auto redirect = RequestPageOrRedirect(context, window, target)) Fail(redirect->FStatusLine);
}

std::optional<TRedirect> RequestPageOrRedirect(TCrawlContext& context, IWindowCalls& window,
                                               const std::string& target) {
  context.FBuffer.clear();
  context.FSearched = 0;
  context.FEndOfData = false;
  context.FContentLength.reset();
  PostLog(context, window, ">> " + target);
  SendLine(context, "GET " + target + " HTTP/1.0", true);
  SendLine(context, "");
  std::string line = ReadUntil(context, "\r\n");
  if (!StatusLinePasses(line)) {
    if (IsRedirectStatus(line))
      if (auto location = ReadLocation(context)) return TRedirect{line, std::move(*location)};
    Fail(line);
  }
  window.ClearConsole();
  do {
    window.AppendConsole(line);
    if (const auto length = ContentLengthOf(line)) context.FContentLength = length;
    line = ReadUntil(context, "\r\n");
  } while (!line.empty());
  return std::nullopt;
}
