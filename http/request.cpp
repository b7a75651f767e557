#include "http/request.h"

#include "http/basic_auth.h"
#include "http/messages.h"
#include "http/response_head.h"
#include "platform/crawl_error.h"

TRequest RequestFor(const TConnection& connection, const std::string& target) {
  const std::optional<TProxyRoute>& proxy = connection.Proxy();
  TRequest request{proxy ? proxy->FTargetPrefix + target : target, connection.KeepAlive(), connection.HostHeader(), {}};
  if (connection.Compressed()) request.FHeaders.emplace_back(KAcceptEncodingLine);
  if (proxy && proxy->FAuthorization) request.FHeaders.push_back("Proxy-Authorization: " + *proxy->FAuthorization);
  return request;
}

std::string RequestBytes(const TRequest& request) {
  std::string bytes;
  bytes.reserve(64 + request.FTarget.size() + (request.FHost ? request.FHost->size() : 0));
  bytes.append("GET ").append(request.FTarget).append(request.FPersistent ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (request.FHost) bytes.append("Host: ").append(*request.FHost).append("\r\n");
  for (const std::string& line : request.FHeaders) bytes.append(line).append("\r\n");
  return bytes.append("\r\n");
}

namespace {

// The first Location of the rest of a head, read to its empty line or the end of data.
// Raises "malformed Location..." when it holds a control character.
std::optional<std::string> ReadLocation(TConnection& connection) {
  std::optional<std::string> location;
  for (std::string line = connection.ReadHeadLine(); !line.empty(); line = connection.ReadHeadLine())
    if (!location) location = LocationOf(line);
  if (location && !IsWellFormedLocation(*location)) Fail(KMsgBadLocation);
  return location;
}

// The head of an answer whose status line has been read: the status check, the head shown,
// the body left to its readers.
std::optional<TRedirect> ReadHeadAfter(TConnection& connection, ILogSink& log, std::string line) {
  // Shown as it is, an empty status line would be a failure without a word.
  if (line.empty()) Fail(connection.HeadCut() ? KMsgNoAnswer : KMsgNoStatusLine);
  if (!StatusLinePasses(line)) {
    if (IsRedirectStatus(line))
      if (auto location = ReadLocation(connection)) return TRedirect{line, std::move(*location)};
    Fail(line);
  }
  log.ClearConsole();
  do {
    log.AppendConsole(line);
    line = connection.ReadHeadLine();
  } while (!line.empty());
  // The data ended before the empty line: the head is not whole, and neither is the body.
  if (connection.HeadCut()) Fail(KMsgTruncated);
  connection.Response().CheckHead();
  return std::nullopt;
}

// Whether the rest of a 401's head offers Basic on any of its WWW-Authenticate lines; read
// to its empty line or the end of data.
bool ReadOffersBasic(TConnection& connection) {
  bool basic = false;
  for (std::string line = connection.ReadHeadLine(); !line.empty(); line = connection.ReadHeadLine())
    if (const auto challenge = ChallengeOf(line)) basic = basic || OffersBasic(*challenge);
  return basic;
}

// What an exchange came to: a page (nothing), a redirect, or a 401 that the server's login
// answers, so the request is to go out again with it.
struct TAnswer {
  std::optional<TRedirect> FRedirect;
  bool FLoginAsked = false;
};

// Sends the request for the target, with the server's Authorization line once it asked for
// one, and reads the head of the answer.
TAnswer Exchange(TConnection& connection, TServerLogin& login, ILogSink& log, const std::string& target) {
  connection.BeginResponse();
  TRequest request = RequestFor(connection, target);
  const auto authorization = login.AuthorizationLine();
  if (authorization) request.FHeaders.push_back(*authorization);
  // The whole request in one send: one system call.
  connection.Send(RequestBytes(request));
  std::string status = connection.ReadHeadLine();
  if (StatusCodeOf(status) == 401) {
    if (login.TakeChallenge(ReadOffersBasic(connection), authorization.has_value())) return {{}, true};
    Fail(status);
  }
  return {ReadHeadAfter(connection, log, std::move(status)), false};
}

// Opens the connection, logs the target and makes the exchange; once more on a fresh
// connection when a kept one was closed before it was answered.
TAnswer OpenAndExchange(TConnection& connection, const TServer& server, ILogSink& log, const std::string& target) {
  const bool reused = connection.Open(server);
  log.Log(">> " + target);
  try {
    return Exchange(connection, *server.FLogin, log, target);
  } catch (const ECrawlError&) {
    // A server may close a kept connection at any moment between two requests; that is no
    // answer to this one. A fresh connection gets the request once more, and only once.
    if (!reused || !connection.PeerGone() || connection.AbortSignal().IsRaised()) throw;
  }
  connection.Close();
  connection.Open(server);
  return Exchange(connection, *server.FLogin, log, target);
}

}  // namespace

std::optional<TRedirect> OpenAndRequestPageOrRedirect(TConnection& connection, const TServer& server, ILogSink& log,
                                                      const std::string& target) {
  TAnswer answer = OpenAndExchange(connection, server, log, target);
  if (!answer.FLoginAsked) return std::move(answer.FRedirect);
  // The 401's body is of no use: rather than read it, the connection goes, and the request
  // goes out again on a fresh one with the login. A 401 to that one stands (refused).
  connection.Close();
  connection.Open(server);
  return Exchange(connection, *server.FLogin, log, target).FRedirect;
}

void OpenAndRequestPage(TConnection& connection, const TServer& server, ILogSink& log, const std::string& target) {
  if (const auto redirect = OpenAndRequestPageOrRedirect(connection, server, log, target)) Fail(redirect->FStatusLine);
}

std::optional<TRedirect> ReadResponseHead(TConnection& connection, ILogSink& log) {
  return ReadHeadAfter(connection, log, connection.ReadHeadLine());
}
