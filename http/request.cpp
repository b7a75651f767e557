#include "http/request.h"

#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/crawl_error.h"
#include "http/line_reader.h"
#include "http/response_head.h"

void RequestPage(TCrawlContext& context, IWindowCalls& window, const std::string& target) {
  context.FBuffer.clear();
  context.FSearched = 0;
  context.FEndOfData = false;
  context.FContentLength.reset();
  PostLog(context, window, ">> " + target);
  SendLine(context, "GET " + target + " HTTP/1.0", true);
  SendLine(context, "");
  std::string line = ReadUntil(context, "\r\n");
  if (!StatusLinePasses(line)) Fail(line);
  window.ClearConsole();
  do {
    window.AppendConsole(line);
    if (const auto length = ContentLengthOf(line)) context.FContentLength = length;
    line = ReadUntil(context, "\r\n");
  } while (!line.empty());
}
