// A TLS front for any plain test server: it takes TLS connections on one port and, once the
// handshake holds, passes the bytes both ways to a plain port on the same host, as a
// TLS-terminating web server does. One connection at a time, every wait bounded, stopped by
// its destructor.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TTlsFrontDoor {
public:
  // Serves certFile/keyFile on 127.0.0.1:port and passes to 127.0.0.1:backendPort. Throws
  // std::runtime_error when it cannot listen or load the certificate.
  TTlsFrontDoor(const std::string& certFile, const std::string& keyFile, int port = 443, int backendPort = 80);
  ~TTlsFrontDoor();
  TTlsFrontDoor(const TTlsFrontDoor&) = delete;
  TTlsFrontDoor& operator=(const TTlsFrontDoor&) = delete;

  // Connections whose handshake completed.
  int Handshakes() const { return FHandshakes.load(); }
  // The server name (SNI) the last client sent; "" when it sent none.
  std::string LastServerName() const;

private:
  void Loop();
  void Serve(int client);

  int FListener = -1;
  int FBackendPort;
  void* FContext;  // SSL_CTX*
  std::atomic<bool> FStopping{false};
  std::atomic<int> FHandshakes{0};
  mutable std::mutex FLock;
  std::string FServerName;
  std::thread FThread;
};
