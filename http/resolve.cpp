#include "http/resolve.h"

#include "platform/crawl_error.h"
#include "http/messages.h"
#include "platform/winsock.h"

std::uint32_t ResolveHost(const std::string& name, const TAbortSignal& abort) {
  const std::uint32_t dotted = ws::InetAddr(name);
  if (dotted != INADDR_NONE) return dotted;
  const auto found = ws::LookupHost(name, abort);
  if (abort.IsRaised()) throw ECrawlAborted();
  if (!found) Fail(name + KMsgUnknownHost);
  return *found;
}

sockaddr_in ServerAddress(std::uint32_t address) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = ws::Htons(80);
  server.sin_addr.s_addr = address;
  return server;
}
