// A real connection for the readers under test: a writer thread pushes prepared bytes into
// one end of a stream socket pair and closes it, the reader end goes into FSocket.
#pragma once

#include <string_view>
#include <thread>

class TSocketFeed {
public:
  // Starts sending `bytes` (which must outlive the feed); throws std::system_error when no
  // socket pair can be made. The reader end is non-blocking, like the engine's sockets.
  explicit TSocketFeed(std::string_view bytes);
  // Closes the reader end and waits for the writer. Never fails.
  ~TSocketFeed();
  TSocketFeed(const TSocketFeed&) = delete;
  TSocketFeed& operator=(const TSocketFeed&) = delete;

  int ReaderFd() const { return FReader; }

private:
  int FReader = -1;
  int FWriter = -1;
  std::thread FThread;
};
