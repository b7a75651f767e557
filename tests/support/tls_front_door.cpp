#include "tests/support/tls_front_door.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int KPollMs = 20;
constexpr int KIdleMs = 10'000;  // a connection quiet for this long is dropped

constexpr int KPort = 443;
constexpr int KBackendPort = 80;

int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
    // Taken before close, which may change errno.
    const std::string why = std::strerror(errno);
    close(fd);
    throw std::runtime_error("TLS front door cannot listen on port " + std::to_string(port) + ": " + why);
  }
  return fd;
}

int ConnectBackend(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(KBackendPort);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
  close(fd);
  return -1;
}

// Bounds every blocking call on the client socket, so a silent client cannot hold the loop.
void SetTimeouts(int fd) {
  timeval tv{KIdleMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Passes bytes both ways until the backend has answered and closed, either side fails, both
// stay quiet too long, or the door is stopping.
void Pump(SSL* ssl, int client, int backend, const std::atomic<bool>& stopping) {
  char buffer[16 * 1024];
  int quietMs = 0;
  while (!stopping && quietMs < KIdleMs) {
    pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
    // Bytes OpenSSL has already decrypted no longer show on the socket, so poll could sleep while
    // they wait. With such bytes pending poll is skipped and both revents keep their initial 0, so
    // only the client side is served in that round.
    if (SSL_pending(ssl) == 0 && poll(fds, 2, KPollMs) <= 0) {
      // Each empty poll adds 20 ms, so 500 in a row reach KIdleMs; traffic from either side starts
      // the count again.
      quietMs += KPollMs;
      continue;
    }
    quietMs = 0;
    if (SSL_pending(ssl) > 0 || fds[0].revents) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      if (send(backend, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
    }
    if (fds[1].revents) {
      const ssize_t n = recv(backend, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // Sends the TLS closing alert, so the client can tell a finished answer from a cut
        // connection.
        SSL_shutdown(ssl);
        return;
      }
      if (SSL_write(ssl, buffer, static_cast<int>(n)) != n) return;
    }
  }
}

// Sends what the session wrote into its memory BIO a byte at a time, with a pause between;
// false once the client has gone or the door is stopping.
bool DripOut(BIO* written, int client, const std::atomic<bool>& stopping) {
  char byte;
  while (!stopping && BIO_read(written, &byte, 1) == 1) {
    if (send(client, &byte, 1, MSG_NOSIGNAL) != 1) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return !stopping;
}

// Reads the request, takes the backend's whole answer to its close, writes it as one record
// (an answer under 16 KiB) and drips that record out.
void PumpDripping(SSL* ssl, int client, int backend, const std::atomic<bool>& stopping) {
  BIO* written = BIO_new(BIO_s_mem());
  SSL_set0_wbio(ssl, written);
  char buffer[16 * 1024];
  const int asked = SSL_read(ssl, buffer, sizeof buffer);
  if (asked <= 0 || send(backend, buffer, static_cast<size_t>(asked), MSG_NOSIGNAL) != asked) return;
  std::string answer;
  int quietMs = 0;
  while (!stopping && quietMs < KIdleMs && answer.size() < sizeof buffer) {
    pollfd p{backend, POLLIN, 0};
    if (poll(&p, 1, KPollMs) <= 0) {
      quietMs += KPollMs;
      continue;
    }
    const ssize_t n = recv(backend, buffer, sizeof buffer - answer.size(), 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0 || !DripOut(written, client, stopping)) return;
  SSL_shutdown(ssl);
  DripOut(written, client, stopping);
}

}  // namespace

TTlsFrontDoor::TTlsFrontDoor(const std::string& certFile, const std::string& keyFile,
                             const std::string& backendAddress)
    : FBackendAddress(backendAddress) {
  // OpenSSL writes to the client with write(), which raises SIGPIPE once the client has
  // gone; a client giving up must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_file(context, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("TLS front door cannot load " + certFile);
  }
  FContext = context;
  FListener = Listen(KPort);
  // Started last, because Loop uses the context and the listener at once.
  FThread = std::thread(&TTlsFrontDoor::Loop, this);
}

TTlsFrontDoor::~TTlsFrontDoor() {
  FStopping = true;
  // The thread must have ended before the listener and context it uses go. Loop and Pump notice
  // the flag within about one poll, but a blocking call on a silent client may first run into its
  // ten-second timeout.
  FThread.join();
  close(FListener);
  SSL_CTX_free(static_cast<SSL_CTX*>(FContext));
}

std::string TTlsFrontDoor::LastServerName() const {
  std::lock_guard lock(FLock);
  return FServerName;
}

void TTlsFrontDoor::Loop() {
  while (!FStopping) {
    pollfd p{FListener, POLLIN, 0};
    if (poll(&p, 1, KPollMs) <= 0) continue;
    const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void TTlsFrontDoor::Serve(int client) {
  SetTimeouts(client);
  if (FDripHandshake) {
    char hello[4096];
    if (recv(client, hello, sizeof hello, 0) <= 0) return;
    // A handshake record of 16 KiB, of which only the header comes at once.
    BIO* record = BIO_new(BIO_s_mem());
    BIO_write(record, "\x16\x03\x03\x40\x00", 5);
    BIO_write(record, std::string(16384, 'A').data(), 16384);
    DripOut(record, client, FStopping);
    BIO_free(record);
    return;
  }
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(FContext));
  SSL_set_fd(ssl, client);
  if (SSL_accept(ssl) == 1) {
    ++FHandshakes;
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    {
      std::lock_guard lock(FLock);
      FServerName = name ? name : "";
    }
    const int backend = ConnectBackend(FBackendAddress);
    if (backend >= 0) {
      if (FDrip)
        PumpDripping(ssl, client, backend, FStopping);
      else
        Pump(ssl, client, backend, FStopping);
      close(backend);
    }
  }
  ERR_clear_error();
  SSL_free(ssl);
}
