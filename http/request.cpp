#include "http/request.h"

#include "http/connection.h"
#include "http/line_reader.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

namespace {

// The first Location of the rest of a head, read to its empty line or the end of data.
std::optional<std::string> ReadLocation(TConnection& connection) {
  std::optional<std::string> location;
  for (std::string line = ReadUntil(connection, "\r\n"); !line.empty(); line = ReadUntil(connection, "\r\n"))
    if (!location) location = LocationOf(line);
  return location;
}

}  // namespace

void RequestPage(TConnection& connection, ILogSink& log, const std::string& target) {
  if (const auto redirect = RequestPageOrRedirect(connection, log, target)) Fail(redirect->FStatusLine);
}

std::optional<TRedirect> RequestPageOrRedirect(TConnection& connection, ILogSink& log,
                                               const std::string& target) {
  connection.FBuffer.clear();
  connection.FSearched = 0;
  connection.FEndOfData = false;
  connection.FContentLength.reset();
  log.Log(">> " + target);
  SendLine(connection, "GET " + target + " HTTP/1.0", true);
  if (connection.FHostHeader) SendLine(connection, "Host: " + *connection.FHostHeader, true);
  SendLine(connection, "");
  std::string line = ReadUntil(connection, "\r\n");
  if (!StatusLinePasses(line)) {
    if (IsRedirectStatus(line))
      if (auto location = ReadLocation(connection)) return TRedirect{line, std::move(*location)};
    Fail(line);
  }
  log.ClearConsole();
  do {
    log.AppendConsole(line);
    if (const auto length = ContentLengthOf(line)) connection.FContentLength = length;
    line = ReadUntil(connection, "\r\n");
  } while (!line.empty());
  return std::nullopt;
}
