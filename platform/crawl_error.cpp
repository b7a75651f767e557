/*
 * Throws the exceptions that end a crawl; for sockets, the last error code decides between abort
 * and failure.
 */
#include "platform/crawl_error.h"

#include "platform/winsock.h"

void Fail(const std::string& message) { throw ECrawlError(message); }

void FailWithSystemError(const std::string& message, int systemError) { throw ECrawlError(message, {}, systemError); }

void SocketFail(const std::string& message) {
  const int code = ws::LastError();
  if (code == ws::WSAEINTR) throw ECrawlAborted();
  std::string text = message;
  // No space is added: "Read failed" with code 10054 gives "Read failed(WINSOCK #10054)".
  text.append("(WINSOCK #").append(std::to_string(code)).append(")");
  throw ECrawlError(std::move(text));
}
