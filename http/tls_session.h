// TLS over a connected socket, through OpenSSL: the system's trust store plus an optional
// authority file, TLS 1.2 or newer, SNI, and the host name checked against the certificate.
// Every byte goes through the socket stream under it, so the time limits, the low-speed rule
// and the abort signal hold for the handshake and the transfer alike.
#pragma once

#include <string>

#include "http/byte_stream.h"
#include "http/socket_stream.h"
#include "http/transfer_pace.h"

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

// TLS over a connected socket stream: the stream's receives, held to the pace of the response
// being received (while one is), are the TLS library's reads.
class TTlsSession : public IByteStream {
public:
  // Handshakes with the server at `host` (a name or an IP literal) over `socket`, which stays
  // the caller's and must outlive the session; a proxy's tunnel may have run on it first.
  // Raises a crawl error that says what did not hold: "the certificate of HOST has expired",
  // "... is for another name", "... comes from an unknown authority"..., or
  // SocketFail("connexion impossible") when the socket itself failed; ECrawlAborted on abort.
  // The server's bytes are held to the low-speed rule ("transfer too slow..."), as an
  // answer's are.
  TTlsSession(const TTlsConfig& config, TSocketStream& socket, const std::string& host);
  ~TTlsSession() override;
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // Up to len bytes, 0 once the server has closed the TLS stream properly, SOCKET_ERROR with
  // ws::LastError() set otherwise (a stream cut without TLS's own close is WSAECONNRESET: the
  // body may be incomplete). Every socket receive it takes is held to `pace`: a record dripped
  // byte by byte fails with WSAETIMEDOUT and TooSlow() once pace.Expired(), though the record
  // itself is never whole.
  int Receive(char* data, int len, TTransferPace& pace) override;
  int Send(const char* data, int len) override;
  bool TooSlow() const override { return FTooSlow; }
  // True when decrypted bytes wait to be received, or bytes under them. Never fails.
  bool HasBuffered() const override;
  // Takes what the socket holds without waiting: true when that was only the protocol's own
  // records (session tickets) or nothing, false when it brought data, the server's close, or a
  // broken stream. Never fails.
  bool IsIdle() override;

  // What the TLS library's reads and writes go through: the socket stream, the pace of the
  // response being received (while one is), and whether a socket call failed (ws::LastError()
  // then says why) or the pace was broken.
  struct TTransport {
    TSocketStream& FSocket;
    TTransferPace* FPace = nullptr;
    bool FNoWait = false;  // a read takes only what the socket holds already
    bool FSocketFailed = false;
  };

private:
  TTransport FTransport;
  ssl_st* FSsl;
  bool FTooSlow = false;
};
