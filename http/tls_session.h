// TLS over a connected socket, through OpenSSL: the system's trust store plus an optional
// authority file, TLS 1.2 or newer, SNI, and the host name checked against the certificate.
// Every byte goes through the socket calls of platform/winsock, so the time limits and the
// abort signal hold for the handshake and the transfer alike.
#pragma once

#include <string>

#include "http/transfer_pace.h"
#include "platform/abort_signal.h"
#include "platform/winsock.h"

struct ssl_ctx_st;
struct ssl_st;

// What every TLS connection of one crawl shares: the trust anchors, loaded once.
class TTlsConfig {
public:
  // Loads the system's trust store and, when caFile is not empty, that file's authorities
  // as well. Raises a crawl error when the file cannot be read or holds no certificate.
  explicit TTlsConfig(const std::string& caFile = {});
  ~TTlsConfig();
  TTlsConfig(const TTlsConfig&) = delete;
  TTlsConfig& operator=(const TTlsConfig&) = delete;

  ssl_ctx_st* Context() const { return FContext; }

private:
  ssl_ctx_st* FContext;
};

// What the TLS library's reads and writes go through: the socket, the crawl's abort signal,
// the low-speed rule of the response being received (while one is), and whether a socket
// call failed (ws::LastError() then says why) or the rule was broken.
struct TTlsTransport {
  ws::TSocket FSocket;
  const TAbortSignal* FAbort;
  TTransferPace* FPace = nullptr;
  bool FNoWait = false;  // a read takes only what the socket holds already
  bool FSocketFailed = false;
  bool FTooSlow = false;
};

// One TLS connection; the socket stays the caller's.
class TTlsSession {
public:
  // Handshakes with the server at `host` (a name or an IP literal). Raises a crawl error that
  // says what did not hold: "the certificate of HOST has expired", "... is for another name",
  // "... comes from an unknown authority"..., or SocketFail("connexion impossible") when the
  // socket itself failed; ECrawlAborted on abort. The server's bytes are held to the
  // low-speed rule ("transfer too slow..."), as an answer's are.
  TTlsSession(const TTlsConfig& config, ws::TSocket socket, const std::string& host, const TAbortSignal& abort);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // Like ws::Recv: up to len bytes, 0 once the server has closed the TLS stream properly,
  // SOCKET_ERROR with ws::LastError() set otherwise (a stream cut without TLS's own close
  // is WSAECONNRESET: the body may be incomplete). Every socket receive it takes is held to
  // `pace`, as a plain one is: a record dripped byte by byte fails with WSAETIMEDOUT once
  // pace.Expired(), though the record itself is never whole.
  int Recv(char* data, int len, TTransferPace& pace);
  // Like ws::Send: all or part of the bytes, or SOCKET_ERROR.
  int Send(const char* data, int len);
  // True when decrypted bytes wait to be received. Never fails.
  bool HasPendingData() const;
  // Takes what the socket holds without waiting, for a connection kept between two exchanges:
  // true when that was only the protocol's own records (session tickets) or nothing, false
  // when it brought data, the server's close, or a broken stream. Never fails.
  bool IsIdle();

private:
  TTlsTransport FTransport;
  ssl_st* FSsl;
};
