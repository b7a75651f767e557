// One TCP connection per request target, kept in the context's FSocket.
#pragma once

#include <netinet/in.h>

#include <string>

#include "crawl/crawl_context.h"

// Creates the socket and connects it to the server. Raises "erreur TCP/IP" or
// "connexion impossible" with the socket error code.
void OpenConnection(TCrawlContext& context, const sockaddr_in& server);
// Closes FSocket if it is open; the result is ignored. Never fails.
void CloseConnection(TCrawlContext& context) noexcept;
// Sends the text and CR LF, completely. Raises "erreur d'écriture" with the code. With
// `more`, the bytes wait in the context and go out with the next line's, in one send.
void SendLine(TCrawlContext& context, const std::string& text, bool more = false);

// Closes the connection of a pass whatever happens inside the pass.
class TConnectionGuard {
public:
  explicit TConnectionGuard(TCrawlContext& context) : FContext(context) {}
  ~TConnectionGuard() { CloseConnection(FContext); }
  TConnectionGuard(const TConnectionGuard&) = delete;
  TConnectionGuard& operator=(const TConnectionGuard&) = delete;

private:
  TCrawlContext& FContext;
};
