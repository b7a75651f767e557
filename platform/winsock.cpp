/*
 * Gives calls that look blocking on top of non-blocking sockets. A transfer tries the system call
 * first and, when the kernel would have to wait, polls the socket together with the abort signal's
 * descriptor, then tries again. A return value only says that a call failed; the reason goes into
 * a per-thread code that the caller reads afterwards. The time limits are shared by the whole
 * process and read as each wait begins. Host lookup works differently: a detached thread does it
 * while the caller checks for the result and the abort signal in turns.
 */
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "platform/receive_batch.h"
#include "platform/winsock_errors.h"

namespace ws {

namespace {

// Success does not reset this, so it has meaning only right after a failed call on the same
// thread.
thread_local int tLastError = 0;
std::atomic<int> gConnectMs{TNetLimits{}.FConnectMs};
std::atomic<int> gReceiveMs{TNetLimits{}.FReceiveMs};
std::atomic<int> gLowSpeedBytes{TNetLimits{}.FLowSpeedBytes};
std::atomic<int> gLowSpeedMs{TNetLimits{}.FLowSpeedMs};

int FailWith(int code) {
  tLastError = code;
  return SOCKET_ERROR;
}

// Must run before anything else can overwrite errno.
int FailWithErrno() { return FailWith(WinSockCodeFromErrno(errno)); }

enum class TWait { Ready, TimedOut, Aborted, Failed };

// Waits until the socket is ready for `events`, the abort signal is raised, or the time is up.
TWait WaitFor(TSocket s, short events, int timeoutMs, const TAbortSignal& abort) {
  pollfd fds[2] = {{s, events, 0}, {abort.Fd(), POLLIN, 0}};
  for (;;) {
    if (abort.IsRaised()) return TWait::Aborted;
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TWait::Failed;
    if (n == 0) return TWait::TimedOut;
    // Tested before the socket's own events, so an abort wins when both are ready.
    if (fds[1].revents) return TWait::Aborted;
    // Ready also covers POLLERR and POLLHUP, which poll reports unasked; the caller's next system
    // call brings out the actual error.
    return TWait::Ready;
  }
}

// Not for Ready. Failed falls through to errno, which must still be the one poll left.
int FailForWait(TWait wait) {
  if (wait == TWait::TimedOut) return FailWith(WSAETIMEDOUT);
  if (wait == TWait::Aborted) return FailWith(WSAEINTR);
  return FailWithErrno();
}

}  // namespace

TNetLimits NetLimits() { return {gConnectMs.load(), gReceiveMs.load(), gLowSpeedBytes.load(), gLowSpeedMs.load()}; }

void SetNetLimits(TNetLimits limits) {
  gConnectMs.store(limits.FConnectMs);
  gReceiveMs.store(limits.FReceiveMs);
  gLowSpeedBytes.store(limits.FLowSpeedBytes);
  gLowSpeedMs.store(limits.FLowSpeedMs);
}

int Startup(std::uint16_t) { return 0; }

TSocket Socket(int family, int type, int protocol) {
  // Non-blocking from the start: every wait goes through poll, so it is bounded and abortable.
  const int s = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (s < 0) FailWithErrno();
  return s < 0 ? INVALID_SOCKET : s;
}

int Connect(TSocket s, const sockaddr_in& address, const TAbortSignal& abort) {
  TSocketAddress any;
  std::memcpy(&any.FAddress, &address, sizeof address);
  any.FLength = sizeof address;
  return Connect(s, any, abort);
}

int Connect(TSocket s, const TSocketAddress& address, const TAbortSignal& abort) {
  if (abort.IsRaised()) return FailWith(WSAEINTR);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address.FAddress);
  if (::connect(s, raw, address.FLength) == 0) return 0;
  // An interrupted connect goes on in the background like one in progress, so both are waited for
  // instead of calling connect again.
  if (errno != EINPROGRESS && errno != EINTR) return FailWithErrno();
  const TWait wait = WaitFor(s, POLLOUT, gConnectMs.load(), abort);
  if (wait != TWait::Ready) return FailForWait(wait);
  int error = 0;
  socklen_t len = sizeof error;
  // Writable means the attempt has ended, not that it succeeded. A refused connection, for
  // example, arrives here as ECONNREFUSED in `error`, while errno stays untouched.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) < 0) return FailWithErrno();
  if (error != 0) return FailWith(WinSockCodeFromErrno(error));
  return 0;
}

int Send(TSocket s, const char* data, int len, const TAbortSignal& abort) {
  const int flags = MSG_NOSIGNAL;
  for (;;) {
    if (abort.IsRaised()) return FailWith(WSAEINTR);
    const ssize_t n = ::send(s, data, static_cast<size_t>(len), flags);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FailWithErrno();
    // A full send buffer is waited out under the receive limit; there is no separate one for
    // sending.
    const TWait wait = WaitFor(s, POLLOUT, gReceiveMs.load(), abort);
    if (wait != TWait::Ready) return FailForWait(wait);
  }
}

int Recv(TSocket s, char* data, int len, const TAbortSignal& abort, int waitMs) {
  for (;;) {
    if (abort.IsRaised()) return FailWith(WSAEINTR);
    // Try first: on a busy connection the bytes are usually there, which saves the poll.
    const ssize_t n = ::recv(s, data, static_cast<size_t>(len), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FailWithErrno();
    // A `waitMs` of 0 polls once without waiting; a negative one selects the shared limit.
    const TWait wait = WaitFor(s, POLLIN, waitMs >= 0 ? waitMs : gReceiveMs.load(), abort);
    if (wait != TWait::Ready) return FailForWait(wait);
  }
}

int Recv(TSocket s, char* data, int len, const TAbortSignal& abort, TReceiveBatch& batch, int waitMs) {
  if (abort.IsRaised()) return FailWith(WSAEINTR);
  if (len <= 0) return 0;
  // Bytes already read ahead are older than those still in the kernel, so they must go out first
  // to keep the stream in order.
  if (const auto taken = batch.Take(s, data, len)) return *taken;
  // A receive as large as a read-ahead gains nothing from one: the kernel copies straight
  // into the caller's buffer.
  const bool direct = static_cast<std::size_t>(len) >= TReceiveBatch::KMinBytes;
  for (;;) {
    if (abort.IsRaised()) return FailWith(WSAEINTR);
    if (direct) {
      const ssize_t n = ::recv(s, data, static_cast<size_t>(len), 0);
      if (n >= 0) return static_cast<int>(n);
    } else if (batch.Fill(s, len) >= 0) {
      // Relies on Take having a result after every Fill that did not fail, even one that returned
      // 0.
      return *batch.Take(s, data, len);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return FailWithErrno();
    const TWait wait = WaitFor(s, POLLIN, waitMs >= 0 ? waitMs : gReceiveMs.load(), abort);
    if (wait != TWait::Ready) return FailForWait(wait);
  }
}

TPeek PeekNow(TSocket s) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return TPeek::Bytes;
    if (n == 0) return TPeek::Closed;
    if (errno == EINTR) continue;
    // Other errors count as Closed, so a broken connection is not mistaken for an idle one.
    return errno == EAGAIN || errno == EWOULDBLOCK ? TPeek::Nothing : TPeek::Closed;
  }
}

int CloseSocket(TSocket s) { return ::close(s) == 0 ? 0 : FailWithErrno(); }

std::uint32_t InetAddr(const std::string& text) { return ::inet_addr(text.c_str()); }

std::vector<TSocketAddress> LookupAddresses(const std::string& name, std::uint16_t port, const TAbortSignal& abort) {
  // getaddrinfo cannot be interrupted, so it runs on a helper thread that may outlive an
  // aborted wait; the shared state keeps what it writes alive until it is done.
  using TFound = std::vector<TSocketAddress>;
  // Name and port are captured by copy because the caller's arguments may be gone before the
  // lookup ends.
  auto task = std::make_shared<std::packaged_task<TFound()>>([name, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    TFound addresses;
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      TSocketAddress address;
      std::memcpy(&address.FAddress, a->ai_addr, a->ai_addrlen);
      address.FLength = a->ai_addrlen;
      addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
  });
  // A packaged_task's future does not block when destroyed, unlike one from std::async, so an
  // abort can return at once.
  auto result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  // The 20 ms step bounds how long an abort goes unnoticed.
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (abort.IsRaised()) {
      tLastError = WSAEINTR;
      return {};
    }
  }
  auto addresses = result.get();
  // Set here and not in the task, whose thread has its own tLastError. Every resolver failure ends
  // up as this one code.
  if (addresses.empty()) tLastError = WSAHOST_NOT_FOUND;
  return addresses;
}

std::uint16_t Htons(std::uint16_t value) { return htons(value); }

int LastError() { return tLastError; }

void SetLastError(int code) { tLastError = code; }

}  // namespace ws
