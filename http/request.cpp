#include "http/request.h"

#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/crawl_error.h"
#include "http/line_reader.h"
#include "http/messages.h"
#include "http/response_receive.h"
#include "http/response_head.h"

namespace {

// A head line ends in LF, and a CR before it belongs to the line end: heads whose lines end
// in a bare LF are read as browsers read them.
std::string ReadHeadLine(TCrawlContext& context) {
  std::string line = ReadUntil(context, "\n");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

void RequestPage(TCrawlContext& context, IWindowCalls& window, const std::string& target) {
  context.FBuffer.clear();
  context.FSearched = 0;
  context.FEndOfData = false;
  BeginResponse(context);
  PostLog(context, window, ">> " + target);
  SendLine(context, "GET " + target + " HTTP/1.0", true);
  SendLine(context, "");
  std::string line = ReadHeadLine(context);
  if (!StatusLinePasses(line)) Fail(line);
  window.ClearConsole();
  std::optional<std::uint64_t> length;
  do {
    window.AppendConsole(line);
    if (const auto value = ContentLengthOf(line)) length = value;
    line = ReadHeadLine(context);
  } while (!line.empty());
  // The data ended before the empty line: the head is not whole, and neither is the body.
  if (context.FEndOfData) Fail(KMsgTruncated);
  BeginBody(context, length);
}
