#include "http/request.h"

#include "http/connection.h"
#include "http/line_reader.h"
#include "http/messages.h"
#include "http/response_receive.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

namespace {

// The first Location of the rest of a head, read to its empty line or the end of data.
// Raises "malformed Location..." when it holds a control character.
std::optional<std::string> ReadLocation(TConnection& connection) {
  std::optional<std::string> location;
  for (std::string line = ReadHeadLine(connection); !line.empty(); line = ReadHeadLine(connection))
    if (!location) location = LocationOf(line);
  if (location && !IsWellFormedLocation(*location)) Fail(KMsgBadLocation);
  return location;
}

// Sends the request for the target and reads its head.
std::optional<TRedirect> Exchange(TConnection& connection, ILogSink& log, const std::string& target) {
  connection.FBuffer.clear();
  connection.FSearched = 0;
  connection.FEndOfData = false;
  BeginResponse(connection);
  SendLine(connection, "GET " + target + (connection.FKeepAlive ? " HTTP/1.1" : " HTTP/1.0"), true);
  if (connection.FHostHeader) SendLine(connection, "Host: " + *connection.FHostHeader, true);
  if (connection.FCompressed) SendLine(connection, KAcceptEncodingLine, true);
  SendLine(connection, "");
  return ReadResponseHead(connection, log);
}

}  // namespace

void RequestPage(TConnection& connection, ILogSink& log, const std::string& target) {
  if (const auto redirect = RequestPageOrRedirect(connection, log, target)) Fail(redirect->FStatusLine);
}

std::optional<TRedirect> RequestPageOrRedirect(TConnection& connection, ILogSink& log,
                                               const std::string& target) {
  log.Log(">> " + target);
  return Exchange(connection, log, target);
}

std::optional<TRedirect> OpenAndRequestPageOrRedirect(TConnection& connection, const TServer& server, ILogSink& log,
                                                      const std::string& target) {
  const bool reused = OpenConnection(connection, server);
  log.Log(">> " + target);
  try {
    return Exchange(connection, log, target);
  } catch (const ECrawlError&) {
    // A server may close a kept connection at any moment between two requests; that is no
    // answer to this one. A fresh connection gets the request once more, and only once.
    if (!reused || !connection.FPeerGone || connection.FAbort.IsRaised()) throw;
  }
  CloseConnection(connection);
  OpenConnection(connection, server);
  return Exchange(connection, log, target);
}

void OpenAndRequestPage(TConnection& connection, const TServer& server, ILogSink& log, const std::string& target) {
  if (const auto redirect = OpenAndRequestPageOrRedirect(connection, server, log, target)) Fail(redirect->FStatusLine);
}

std::optional<TRedirect> ReadResponseHead(TConnection& connection, ILogSink& log) {
  std::string line = ReadHeadLine(connection);
  // Shown as it is, an empty status line would be a failure without a word.
  if (line.empty()) Fail(connection.FHeadCut ? KMsgNoAnswer : KMsgNoStatusLine);
  if (!StatusLinePasses(line)) {
    if (IsRedirectStatus(line))
      if (auto location = ReadLocation(connection)) return TRedirect{line, std::move(*location)};
    Fail(line);
  }
  log.ClearConsole();
  do {
    log.AppendConsole(line);
    line = ReadHeadLine(connection);
  } while (!line.empty());
  // The data ended before the empty line: the head is not whole, and neither is the body.
  if (connection.FHeadCut) Fail(KMsgTruncated);
  connection.FResponse.CheckHead();
  return std::nullopt;
}
