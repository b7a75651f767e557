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
  // Serves certFile/keyFile on 127.0.0.1:443 and passes to backendAddress:80. Throws
  // std::runtime_error when it cannot listen or load the certificate.
  TTlsFrontDoor(const std::string& certFile, const std::string& keyFile,
                const std::string& backendAddress = "127.0.0.1");
  ~TTlsFrontDoor();
  TTlsFrontDoor(const TTlsFrontDoor&) = delete;
  TTlsFrontDoor& operator=(const TTlsFrontDoor&) = delete;

  // Connections whose handshake completed.
  int Handshakes() const { return FHandshakes.load(); }
  // The server name (SNI) the last client sent; "" when it sent none.
  std::string LastServerName() const;
  // From now on takes each answer of the backend whole, to its close, and sends it to the
  // client as one TLS record a byte at a time, as a server that drips inside a record does.
  void DripEachRecord() { FDrip = true; }
  // From now on answers a client's hello with no handshake at all, only the first record of
  // one, whose header says 16 KiB, dripped a byte at a time.
  void DripTheHandshake() { FDripHandshake = true; }

private:
  void Loop();
  void Serve(int client);

  int FListener = -1;
  std::string FBackendAddress;
  void* FContext;  // SSL_CTX*
  std::atomic<bool> FStopping{false};
  std::atomic<int> FHandshakes{0};
  std::atomic<bool> FDrip{false};
  std::atomic<bool> FDripHandshake{false};
  mutable std::mutex FLock;
  std::string FServerName;
  std::thread FThread;
};
