// One exchange up to the end of the response head: HTTP/1.0, or HTTP/1.1 on a connection
// that asks for persistent connections.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/connection.h"
#include "platform/log_sink.h"

// What one request says: "GET <target> HTTP/1.x", then its header lines, then the empty line.
struct TRequest {
  std::string FTarget;                 // sent byte for byte: a path and query, or an absolute URL
  bool FPersistent = false;            // HTTP/1.1 instead of HTTP/1.0
  std::optional<std::string> FHost;    // the value of the Host line, if one is sent
  std::vector<std::string> FHeaders;   // further lines ("Name: value"), after the Host line
};

// The line a request carries when the connection asks for compressed bodies.
inline constexpr const char* KAcceptEncodingLine = "Accept-Encoding: gzip, deflate";

// The request a connection sends for a target: its version, Host line and whether it asks
// for compressed bodies (KAcceptEncodingLine), from the server the connection was opened to.
// Never fails.
TRequest RequestFor(const TConnection& connection, const std::string& target);
// The bytes of the request, each line ended by CR LF. Never fails.
std::string RequestBytes(const TRequest& request);

// A redirect answer: its status line and the Location it names, as written.
struct TRedirect {
  std::string FStatusLine;
  std::string FLocation;
};

// Opens the connection (or keeps the one left open, TConnection::Open), logs ">> " + target,
// sends the request for it (RequestFor), then reads the head (ReadResponseHead). When a kept
// connection is closed or reset by the peer before any byte of the answer, the request goes
// out once more on a fresh connection, with no second ">> " line; a fresh connection that
// fails the same way raises what it raises. Each request carries the server's Authorization
// line once the server has asked for it (TServerLogin::AuthorizationLine); a 401 the login
// takes sends the request once more, on a fresh connection, with it; any other 401 raises
// its status line.
std::optional<TRedirect> OpenAndRequestPageOrRedirect(TConnection& connection, const TServer& server, ILogSink& log,
                                                      const std::string& target);
// OpenAndRequestPageOrRedirect, with a redirect raised as its status line.
void OpenAndRequestPage(TConnection& connection, const TServer& server, ILogSink& log, const std::string& target);

// The receiving half of an exchange, for a response whose request has gone out
// (BeginResponse called): skips interim (1xx) answers, checks the status line (raises it as
// the message when its code is not 200, also when it is no status line), then shows the head
// in the console pane. A 301 or 302 answer with a Location header is returned instead of
// raised; its head is read to its end and not shown. Raises "malformed Location..." for a
// Location with a control character in it, "transfert incomplet" when the data ends before
// the head does, and the head's own failures (TResponseReader::CheckHead). Whatever of the
// body came with the head is left to ReceiveBody, cut at the body's Content-Length.
std::optional<TRedirect> ReadResponseHead(TConnection& connection, ILogSink& log);
