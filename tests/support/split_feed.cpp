#include "tests/support/split_feed.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "http/line_reader.h"

namespace {

// No receive of the crawler asks for less, so a record always arrives whole.
constexpr std::size_t KMaxRecord = KLineChunk;

}  // namespace

TSplitFeed::TSplitFeed(std::string bytes, std::vector<std::size_t> cuts) : FBytes(std::move(bytes)) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  FReader = ends[0];
  FWriter = ends[1];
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
}

bool TSplitFeed::Finish() {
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
    for (std::size_t at = from; at < to && ok; at += KMaxRecord)
      ok = WriteRecord(FBytes.data() + at, std::min(KMaxRecord, to - at));
    from = to;
  }
  shutdown(FWriter, SHUT_WR);
  FWritten = ok;
  FDone = true;
}

bool TSplitFeed::WriteRecord(const char* data, std::size_t len) {
  while (!FStopping.load()) {
    if (send(FWriter, data, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len)) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
    // The reader has not caught up yet: wait for room, briefly, so a stop is seen.
    pollfd p{FWriter, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  return false;
}
