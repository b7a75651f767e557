#include "tests/support/split_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace {

// The calls by which a reader takes bytes from a socket.
bool IsReceive(long call) {
  return call == SYS_read || call == SYS_recvfrom || call == SYS_recvmsg || call == SYS_recvmmsg;
}

}  // namespace

TSplitFeed::TSplitFeed(std::string bytes, std::vector<std::size_t> cuts) : FBytes(std::move(bytes)) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  FReader = ends[0];
  FWriter = ends[1];
  const std::string call = "/proc/self/task/" + std::to_string(gettid()) + "/syscall";
  FReaderCall = open(call.c_str(), O_RDONLY | O_CLOEXEC);
  if (FReaderCall < 0) {
    const int error = errno;
    close(FReader);
    close(FWriter);
    throw std::system_error(error, std::generic_category(), call);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (const std::size_t cut : cuts)
    if (cut > 0 && cut < FBytes.size()) FCuts.push_back(cut);
  FThread = std::thread(&TSplitFeed::Write, this);
}

TSplitFeed::~TSplitFeed() {
  FStopping = true;
  FThread.join();
  close(FWriter);
  close(FReader);
  close(FReaderCall);
}

bool TSplitFeed::Finish() {
  FReaderDone = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FDone.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  return FDone.load() && FWritten.load();
}

void TSplitFeed::Write() {
  bool ok = true;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= FCuts.size() && ok; ++i) {
    const std::size_t to = i < FCuts.size() ? FCuts[i] : FBytes.size();
    ok = WritePiece(FBytes.data() + from, to - from) && (to == FBytes.size() || WaitUntilTaken());
    from = to;
  }
  shutdown(FWriter, SHUT_WR);
  FWritten = ok;
  FDone = true;
}

bool TSplitFeed::WritePiece(const char* data, std::size_t len) {
  while (len > 0 && !FStopping.load()) {
    const ssize_t sent = send(FWriter, data, len, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      len -= static_cast<std::size_t>(sent);
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) return false;
    // The reader has not caught up yet: wait for room, briefly, so a stop is seen.
    pollfd p{FWriter, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  return len == 0;
}

bool TSplitFeed::WaitUntilTaken() const {
  // A local stream puts what is sent straight into the reader's queue, so an empty queue
  // means every byte so far has been taken. The receive that took the last ones may still
  // be running, though, and would take the next piece too if it came now.
  while (!FStopping.load() && !FReaderDone.load()) {
    int queued = 0;
    if (ioctl(FReader, FIONREAD, &queued) != 0) return false;
    if (queued == 0 && !ReaderMayBeReceiving()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return !FStopping.load();
}

bool TSplitFeed::ReaderMayBeReceiving() const {
  // "running" while the thread is on a processor (it cannot tell then); otherwise the call
  // it is in, or -1 outside any.
  char text[32] = {};
  if (pread(FReaderCall, text, sizeof text - 1, 0) <= 0 || text[0] == 'r') return true;
  return IsReceive(std::strtol(text, nullptr, 10));
}
