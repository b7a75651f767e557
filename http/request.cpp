#include "http/request.h"

#include "http/connection.h"
#include "http/line_reader.h"
#include "http/messages.h"
#include "http/response_receive.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

namespace {

// A head line ends in LF, and a CR before it belongs to the line end: heads whose lines end
// in a bare LF are read as browsers read them.
std::string ReadHeadLine(TConnection& connection) {
  std::string line = ReadUntil(connection, "\n");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The first Location of the rest of a head, read to its empty line or the end of data.
std::optional<std::string> ReadLocation(TConnection& connection) {
  std::optional<std::string> location;
  for (std::string line = ReadHeadLine(connection); !line.empty(); line = ReadHeadLine(connection))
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
  BeginResponse(connection);
  log.Log(">> " + target);
  SendLine(connection, "GET " + target + " HTTP/1.0", true);
  if (connection.FHostHeader) SendLine(connection, "Host: " + *connection.FHostHeader, true);
  SendLine(connection, "");
  std::string line = ReadHeadLine(connection);
  if (!StatusLinePasses(line)) {
    if (IsRedirectStatus(line))
      if (auto location = ReadLocation(connection)) return TRedirect{line, std::move(*location)};
    Fail(line);
  }
  log.ClearConsole();
  std::optional<std::uint64_t> length;
  do {
    log.AppendConsole(line);
    if (const auto value = ContentLengthOf(line)) length = value;
    line = ReadHeadLine(connection);
  } while (!line.empty());
  // The data ended before the empty line: the head is not whole, and neither is the body.
  if (connection.FEndOfData) Fail(KMsgTruncated);
  BeginBody(connection, length);
  return std::nullopt;
}
