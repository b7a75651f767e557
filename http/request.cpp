#include "http/request.h"

#include "http/connection.h"
#include "http/line_reader.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

void RequestPage(TConnection& connection, ILogSink& log, const std::string& target) {
  connection.FBuffer.clear();
  connection.FSearched = 0;
  connection.FEndOfData = false;
  connection.FContentLength.reset();
  log.Log(">> " + target);
  SendLine(connection, "GET " + target + " HTTP/1.0", true);
  if (connection.FHostHeader) SendLine(connection, "Host: " + *connection.FHostHeader, true);
  SendLine(connection, "");
  std::string line = ReadUntil(connection, "\r\n");
  if (!StatusLinePasses(line)) Fail(line);
  log.ClearConsole();
  do {
    log.AppendConsole(line);
    if (const auto length = ContentLengthOf(line)) connection.FContentLength = length;
    line = ReadUntil(connection, "\r\n");
  } while (!line.empty());
}
