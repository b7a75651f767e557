#include "bench/micro/socket_feed.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Sends everything, then closes: the reader sees the end of data as after a real response.
void SendAllAndClose(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The reader went away early; it has what it needed.
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

}  // namespace

TSocketFeed::TSocketFeed(std::string_view bytes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  FReader = fds[0];
  FWriter = fds[1];
  fcntl(FReader, F_SETFL, fcntl(FReader, F_GETFL) | O_NONBLOCK);
  FThread = std::thread(SendAllAndClose, FWriter, bytes);
}

TSocketFeed::~TSocketFeed() {
  // Shutting the socket down first unblocks a writer whose reader stopped early, even while
  // a connection still holds a descriptor of its own for it.
  shutdown(FReader, SHUT_RDWR);
  close(FReader);
  FThread.join();
}
