/*
 * Throws the crawl's exceptions; a socket error carries its code, except WSAEINTR, which becomes
 * ECrawlAborted.
 */
#include "http/crawl_error.h"

#include "platform/winsock.h"

void Fail(const std::string& message) { throw ECrawlError(message); }

void SocketFail(const std::string& message) {
  const int code = ws::LastError();
  if (code == ws::WSAEINTR) throw ECrawlAborted();
  throw ECrawlError(message + "(WINSOCK #" + std::to_string(code) + ")");
}
