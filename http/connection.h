// A TCP connection of a crawl, with what its reader keeps between receives: one per request
// target, or kept for the next target when the crawl asks for persistent connections and
// the response allows it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/resolve.h"
#include "http/response_reader.h"
#include "http/tls_session.h"
#include "http/transfer_pace.h"

#include "platform/abort_signal.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

// The connection of the target in progress: its socket and TLS session, the bytes received
// and not yet consumed, and the abort signal that every blocking call on it polls.
struct TConnection {
  explicit TConnection(const TAbortSignal& abort) : FAbort(abort) {}
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  ws::TSocket FSocket = ws::INVALID_SOCKET;
  std::unique_ptr<TTlsSession> FTls;    // over FSocket, for an https source
  std::optional<std::string> FHostHeader;  // the Host line each request carries, if any
  bool FKeepAlive = false;              // HTTP/1.1 requests, the connection kept when it may be
  bool FCompressed = false;             // requests ask for gzip and deflate bodies
  int FServed = 0;                      // responses read whole on the open socket before this one
  bool FPeerGone = false;               // the peer closed or reset before any byte of the answer
  TReceiveBatch FReceived;              // taken from the kernel ahead of the receives
  std::string FUnsent;                  // lines held back to go out with the next one
  std::string FBuffer;                  // received, not yet consumed bytes
  std::size_t FSearched = 0;            // leading bytes of FBuffer known to hold no delimiter
  bool FEndOfData = false;              // the peer closed and nothing is left
  TResponseReader FResponse;            // the head and the framing of the current response
  bool FHeadCut = false;                // the peer closed before the head ended
  std::string FBodyChunk;               // the body bytes of the latest receive
  TTransferPace FPace;                  // the low-speed rule of the current response
  const TAbortSignal& FAbort;           // raised to give up the target in progress
};

// Keeps the connection left open by the last response when it is still fit for another
// request (true), or else connects to the first of the server's addresses that takes the
// connection and runs the TLS handshake of an https server (false). Raises "erreur TCP/IP"
// when no socket can be made, "connexion impossible" with the last address's error code
// when none connects, and the handshake's failures (a certificate that does not hold)
// before anything is sent.
bool OpenConnection(TConnection& connection, const TServer& server);
// Ends the exchange of a target that went well: the connection stays open for the next one
// when it asks for persistent connections and its response allows it (read to its framed
// end, nothing from the peer left over), and is closed otherwise. Never fails.
void ReleaseConnection(TConnection& connection) noexcept;
// Receives up to len bytes, through TLS when the connection has it: the count, 0 when the
// peer has closed, SOCKET_ERROR with ws::LastError() set. With `waitMs` >= 0 a plain
// connection waits at most that long; a TLS one holds each of its socket receives to FPace
// itself (TTlsSession::Recv), and has counted the bytes. Never raises.
int Receive(TConnection& connection, char* data, int len, int waitMs = -1);
// Closes FSocket (and its TLS session) if it is open; the result is ignored. Never fails.
void CloseConnection(TConnection& connection) noexcept;
// Sends the text and CR LF, completely. Raises "erreur d'écriture" with the code. With
// `more`, the bytes wait in the connection and go out with the next line's, in one send.
void SendLine(TConnection& connection, const std::string& text, bool more = false);
