#include "crawl/keep_going.h"

#include <cerrno>

#include "http/messages.h"
#include "http/response_head.h"
#include "mirror/messages.h"

namespace {

// How the messages of such failures start: the socket and the connection, the TLS session
// made on each connection, and the mirror's files.
constexpr std::string_view KEveryTargetFails[] = {
    KMsgSocket,
    KMsgConnect,
    KMsgTunnelRefused,
    "TLS is not available",
    "cannot read the certificate authority file ",
    "the certificate of ",
    "the TLS handshake with ",
    KMsgCreateFile,
    KMsgWriteFile,
};

}  // namespace

bool IsErrorOfTheNameOnly(int systemError) {
  // ENOTDIR: a file stands where a folder of the path must be; EISDIR: a folder where the file must be.
  return systemError == ENOTDIR || systemError == EISDIR || systemError == ENAMETOOLONG;
}

bool EndsTheCrawlEvenKeepingGoing(std::string_view message, int systemError, TLoginRefusal login) {
  if (login == TLoginRefusal::Refused && StatusCodeOf(message) == 401) return true;
  if (message.starts_with(KMsgCreateFile) && IsErrorOfTheNameOnly(systemError)) return false;
  for (const std::string_view start : KEveryTargetFails)
    if (message.starts_with(start)) return true;
  // Only a proxy answers 407, and it asks the same of every request.
  return StatusCodeOf(message) == 407;
}
