#include "tests/support/blackhole_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

constexpr auto KRequestTimeout = std::chrono::seconds(5);

bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

[[noreturn]] void Refuse(const std::string& what) {
  throw std::runtime_error("blackhole listener: " + what + ": " + std::strerror(errno));
}

// Reads a request up to its empty line, bounded in time and size.
void ReadRequest(int client) {
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + KRequestTimeout;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
         std::chrono::steady_clock::now() < deadline) {
    if (!WaitReadable(client, 20)) continue;
    char chunk[4096];
    const ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    request.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

TBlackholeListener::TBlackholeListener(const std::string& address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(80);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  char tableAddress[16];
  std::snprintf(tableAddress, sizeof tableAddress, "%08X:%04X", sa.sin_addr.s_addr, 80u);
  FTableAddress = tableAddress;
  FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A backlog of 0 leaves room for exactly one connection, which the filler takes.
  if (bind(FListener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(FListener, 0) != 0) {
    close(FListener);
    Refuse("listen on " + address + ":80");
  }
  FFiller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(FFiller, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(FFiller);
    close(FListener);
    Refuse("fill the queue");
  }
  // The handshake completes on the listener's side a moment later; wait until it is queued.
  if (!WaitReadable(FListener, 5000)) {
    close(FFiller);
    close(FListener);
    throw std::runtime_error("blackhole listener: the filler never reached the queue");
  }
}

TBlackholeListener::~TBlackholeListener() {
  FStopping = true;
  if (FThread.joinable()) FThread.join();
  if (FFiller >= 0) close(FFiller);
  close(FListener);
}

void TBlackholeListener::Release(std::string reply) {
  if (FThread.joinable()) return;
  FReply = std::move(reply);
  FThread = std::thread(&TBlackholeListener::Serve, this);
}

bool TBlackholeListener::WaitForWaitingClient(std::chrono::milliseconds timeout) const {
  constexpr const char* KSynSent = "02";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // Lines: slot, local address, remote address, state, ...
    std::istringstream table(ReadFileBytes("/proc/self/net/tcp"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (remote == FTableAddress && state == KSynSent) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void TBlackholeListener::Serve() {
  // The filler's connection is the first in the queue: take it and drop both ends.
  if (const int filler = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC); filler >= 0) close(filler);
  close(FFiller);
  FFiller = -1;
  while (!FStopping) {
    if (!WaitReadable(FListener, 20)) continue;
    const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before the reply goes out: once the client has its answer, the test may ask.
    ++FAnswered;
    ReadRequest(client);
    send(client, FReply.data(), FReply.size(), MSG_NOSIGNAL);
    close(client);
  }
}
