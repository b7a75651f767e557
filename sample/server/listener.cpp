/*
 * Runs a small TCP server in which the calling thread accepts connections and a fixed set of
 * workers answers them, with a mutex-guarded queue of descriptors between the two. A worker reads
 * the request head under one deadline, parses its first line, passes the result (or null) to the
 * handler, sends the returned string and closes the connection. SIGINT or SIGTERM sets a flag and
 * writes to a pipe that both the accept loop and the workers' waits poll, so blocked threads wake
 * at once. RunServer then closes the queue and joins the workers before it returns.
 */
#include "listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmor_sample {

namespace {

using Clock = std::chrono::steady_clock;

// The byte written here is not read back, so after a stop the read end stays readable and wakes
// every later poll too.
int g_stop_pipe[2] = {-1, -1};
std::atomic<bool> g_stopping{false};

// Runs in signal context, so it keeps to an atomic store and write(), and restores errno for the
// code it interrupted.
extern "C" void OnStopSignal(int) {
  const int saved = errno;
  g_stopping.store(true);
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

bool InstallSignals() {
  if (pipe(g_stop_pipe) != 0) return false;
  for (int fd : g_stop_pipe) {
    // With a blocking pipe, repeated signals could fill it and leave the handler stuck in write().
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ign{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  // With SIGPIPE ignored, writing to a closed stdout or stderr returns an error instead of ending
  // the process.
  sigaction(SIGPIPE, &ign, nullptr);
  return true;
}

// Clamped at 0 because poll takes a negative timeout as no limit at all.
int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on fd; false on timeout, stop signal or error.
bool WaitFor(int fd, short events, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {g_stop_pipe[0], POLLIN, 0}};
  while (true) {
    const int rc = poll(fds, 2, timeout_ms);
    if (rc < 0 && errno == EINTR) {
      if (g_stopping.load()) return false;
      continue;
    }
    if (rc <= 0) return false;
    // A stop wins over a ready socket, so a head still being read or an answer still being sent
    // may be cut short.
    if (fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

// One mutex covers both stdout and stderr, which keeps lines from different workers whole.
std::mutex g_log_mutex;

void LogTarget(const std::string& target) {
  std::lock_guard lock(g_log_mutex);
  std::fwrite(target.data(), 1, target.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed per line, so a program reading the log through a pipe sees each target at once.
  std::fflush(stdout);
}

void LogError(const std::string& text) {
  std::lock_guard lock(g_log_mutex);
  std::fprintf(stderr, "pelmor-sample-server: %s\n", text.c_str());
  std::fflush(stderr);
}

// The stall time applies to each wait for buffer space and starts afresh after progress, so a slow
// client that keeps reading can take longer overall.
bool SendAll(int fd, const std::string& bytes, std::chrono::milliseconds stall) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, static_cast<int>(stall.count()))) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Owns fd and closes it on both ways out. Workers call the handler at the same time, so it must be
// thread-safe.
void ServeConnection(int fd, const ListenOptions& options, const RequestHandler& handler) {
  // Set once for the whole head: a client sending a byte now and then does not extend it.
  const auto deadline = Clock::now() + options.head_timeout;
  std::string received;
  std::optional<std::size_t> head_end;
  bool too_big = false;
  bool eof = false;
  char buf[4096];
  while (!head_end && !too_big) {
    if (!WaitFor(fd, POLLIN, MillisLeft(deadline))) break;
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      // A receive error is treated like a close by the client.
      eof = true;
      break;
    }
    received.append(buf, static_cast<std::size_t>(n));
    head_end = FindHeadEnd(received);
    // Tested only when the head has not ended, so a head that ends within the chunk crossing
    // max_head is still accepted. The text can exceed the limit by at most one chunk of 4096
    // bytes.
    if (!head_end && received.size() > options.max_head) too_big = true;
  }
  // A client that half-closed after a complete first line still gets its answer.
  const bool usable = head_end || too_big || (eof && received.find('\n') != std::string::npos);
  if (!usable) {
    if (!received.empty()) LogError(eof ? "connection closed before the end of the request head"
                                        : "timed out waiting for the request head");
    close(fd);
    return;
  }
  std::optional<RequestLine> line;
  if (!too_big) line = ParseRequestLine(received);
  if (line) {
    LogTarget(line->target);
  } else {
    LogError(too_big ? "request head too big" : "request line not understood");
  }
  // The handler gets null when the head was too big or its first line could not be parsed, and
  // still supplies the answer.
  const std::string answer = handler(line ? &*line : nullptr);
  SendAll(fd, answer, options.send_timeout);
  // Tells the client the answer is complete while the receiving side stays open.
  shutdown(fd, SHUT_WR);
  // Read what the client may still send (until it closes, briefly), so that
  // closing does not reset the connection before it has read the answer.
  const auto drain_deadline = Clock::now() + std::chrono::milliseconds(2000);
  std::size_t drained = 0;
  // The drain ends after 2 seconds or about 1 MiB (1 << 20 bytes), so a client that keeps sending
  // cannot hold the worker.
  while (drained < (1u << 20) && WaitFor(fd, POLLIN, MillisLeft(drain_deadline))) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  close(fd);
}

// The mutex guards both fds and closed. A descriptor belongs to the queue until a worker pops it.
struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<int> fds;
  bool closed = false;
};

// Tries the resolved addresses in order and keeps the first that both binds and listens. Returns a
// non-blocking descriptor and its numeric address in bound, or -1 with the reason in error.
int OpenListener(const ListenOptions& options, std::string* bound, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(options.port);
  const int gai = getaddrinfo(options.address.c_str(), port.c_str(), &hints, &res);
  if (gai != 0) {
    *error = "cannot resolve listen address " + options.address + ": " + gai_strerror(gai);
    return -1;
  }
  int fd = -1;
  std::string last_error = "no address";
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    const int one = 1;
    // Lets a restarted server bind while connections of the previous run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 128) == 0) break;
    // The message is taken before close, which may change errno.
    last_error = std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  if (fd < 0) {
    *error = "cannot listen on " + options.address + ":" + port + ": " + last_error;
    return -1;
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Asks for the real address because port 0 lets the kernel choose one. An IPv6 result is
  // bracketed, as in [::1]:8080, to keep its colons apart from the port's.
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  char host[NI_MAXHOST] = "?";
  char serv[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, serv, sizeof serv,
              NI_NUMERICHOST | NI_NUMERICSERV);
  const bool v6 = ss.ss_family == AF_INET6;
  bound->clear();
  if (v6) bound->push_back('[');
  bound->append(host);
  if (v6) bound->push_back(']');
  bound->push_back(':');
  bound->append(serv);
  // The accept loop calls accept until nothing is left, which must end in EAGAIN instead of
  // blocking.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Writes beside the target and renames, so a process watching for path never finds it half
// written.
bool WriteReadyFile(const std::string& path, const std::string& bound) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fprintf(f, "%s\n", bound.c_str()) > 0;
  // fclose comes first in the test so that the file is closed even after a failed print; buffered
  // bytes may also fail to be written only here.
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Returns 1 when setup fails, and 0 once the accept loop has ended, whether by a stop signal or a
// poll error.
int RunServer(const ListenOptions& options, const RequestHandler& handler) {
  if (!InstallSignals()) {
    LogError(std::string("cannot set up signal handling: ") + std::strerror(errno));
    return 1;
  }
  std::string bound, error;
  const int listen_fd = OpenListener(options, &bound, &error);
  if (listen_fd < 0) {
    LogError(error);
    return 1;
  }
  // Written only after listen has succeeded, so whoever reads the file can connect straight away.
  if (!options.ready_file.empty() && !WriteReadyFile(options.ready_file, bound)) {
    LogError("cannot write ready file " + options.ready_file + ": " + std::strerror(errno));
    close(listen_fd);
    return 1;
  }
  {
    std::lock_guard lock(g_log_mutex);
    std::fprintf(stderr, "listening on %s\n", bound.c_str());
    std::fflush(stderr);
  }

  Queue queue;
  std::vector<std::thread> workers;
  const int count = options.threads < 1 ? 1 : options.threads;
  for (int i = 0; i < count; ++i) {
    workers.emplace_back([&] {
      while (true) {
        int fd;
        {
          std::unique_lock lock(queue.mutex);
          queue.cv.wait(lock, [&] { return queue.closed || !queue.fds.empty(); });
          // Closed is tested before the queue is used, so a stopping worker takes no further
          // connection.
          if (queue.closed) return;
          fd = queue.fds.front();
          queue.fds.pop_front();
        }
        // Called after the lock's scope has ended; otherwise one slow client would hold up the
        // other workers and the accept loop.
        ServeConnection(fd, options, handler);
      }
    });
  }

  while (!g_stopping.load()) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}};
    const int rc = poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      LogError(std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;
    while (true) {
      // On Linux the accepted socket does not inherit the listener's non-blocking mode, which is
      // why the sends and receives above pass MSG_DONTWAIT.
      const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
          LogError(std::string("accept: ") + std::strerror(errno));
          // Out of descriptors or the like: do not spin.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        break;
      }
      std::lock_guard lock(queue.mutex);
      queue.fds.push_back(fd);
      queue.cv.notify_one();
    }
  }

  close(listen_fd);
  {
    std::lock_guard lock(queue.mutex);
    queue.closed = true;
    // Connections no worker has picked up are closed without an answer.
    for (int fd : queue.fds) close(fd);
    queue.fds.clear();
  }
  queue.cv.notify_all();
  // The workers hold references to the queue, options and handler, so they must finish before this
  // function returns. A handler still running delays the return.
  for (auto& t : workers) t.join();
  return 0;
}

}  // namespace pelmor_sample
