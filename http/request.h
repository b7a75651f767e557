// One exchange up to the end of the response head: HTTP/1.0, or HTTP/1.1 on a connection
// that asks for persistent connections.
#pragma once

#include <optional>
#include <string>

#include "http/connection.h"
#include "platform/log_sink.h"

// A redirect answer: its status line and the Location it names, as written.
struct TRedirect {
  std::string FStatusLine;
  std::string FLocation;
};

// The line a request carries when the connection asks for compressed bodies (FCompressed).
inline constexpr const char* KAcceptEncodingLine = "Accept-Encoding: gzip, deflate";

// Resets the reader, logs ">> " + target, sends "GET <target> HTTP/1.0" ("HTTP/1.1" with
// FKeepAlive), the connection's Host line if it has one, KAcceptEncodingLine with
// FCompressed, and the empty line,
// skips interim (1xx) answers, checks the status line (raises it as the message when its code
// is not 200, also when it is no status line), then shows the head in the console pane
// (lines ending in CR LF or LF). Raises "transfert incomplet" when the data ends before the
// head does, and the head's own failures (TResponseReader::CheckHead). Whatever of the body
// came with the head stays in FBuffer, cut at the body's Content-Length, after which the
// body's receives end.
void RequestPage(TConnection& connection, ILogSink& log, const std::string& target);

// RequestPage, except that a 301 or 302 answer with a Location header is returned instead of
// raised; its head is read to its end and not shown. Raises "malformed Location..." for a
// Location with a control character in it. Nothing is returned for a page.
std::optional<TRedirect> RequestPageOrRedirect(TConnection& connection, ILogSink& log,
                                               const std::string& target);

// Opens the connection (or keeps the one left open, OpenConnection), then
// RequestPageOrRedirect. When a kept connection is closed or reset by the peer before any
// byte of the answer, the request goes out once more on a fresh connection, with no second
// ">> " line; a fresh connection that fails the same way raises what it raises.
std::optional<TRedirect> OpenAndRequestPageOrRedirect(TConnection& connection, const TServer& server, ILogSink& log,
                                                      const std::string& target);
// OpenAndRequestPageOrRedirect, with a redirect raised as its status line, as RequestPage.
void OpenAndRequestPage(TConnection& connection, const TServer& server, ILogSink& log, const std::string& target);

// The receiving half of RequestPageOrRedirect, for a response whose request has gone out
// (BeginResponse called): the status check, the head shown, the body left to its readers.
std::optional<TRedirect> ReadResponseHead(TConnection& connection, ILogSink& log);
