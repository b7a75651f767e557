// One TCP connection per request target, with what its reader keeps between receives.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/abort_signal.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

// The connection of the target in progress: its socket, the bytes received and not yet
// consumed, and the abort signal that every blocking call on it polls.
struct TConnection {
  explicit TConnection(const TAbortSignal& abort) : FAbort(abort) {}
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  ws::TSocket FSocket = ws::INVALID_SOCKET;
  TReceiveBatch FReceived;              // taken from the kernel ahead of the receives
  std::string FUnsent;                  // lines held back to go out with the next one
  std::string FBuffer;                  // received, not yet consumed bytes
  std::size_t FSearched = 0;            // leading bytes of FBuffer known to hold no delimiter
  bool FEndOfData = false;              // the peer closed and nothing is left
  std::optional<std::uint64_t> FContentLength;  // from the latest response head, if any
  const TAbortSignal& FAbort;           // raised to give up the target in progress
};

// Creates the socket and connects it to the server. Raises "erreur TCP/IP" or
// "connexion impossible" with the socket error code.
void OpenConnection(TConnection& connection, const sockaddr_in& server);
// Closes FSocket if it is open; the result is ignored. Never fails.
void CloseConnection(TConnection& connection) noexcept;
// Sends the text and CR LF, completely. Raises "erreur d'écriture" with the code. With
// `more`, the bytes wait in the connection and go out with the next line's, in one send.
void SendLine(TConnection& connection, const std::string& text, bool more = false);

// Closes the connection of a pass whatever happens inside the pass.
class TConnectionGuard {
public:
  explicit TConnectionGuard(TConnection& connection) : FConnection(connection) {}
  ~TConnectionGuard() { CloseConnection(FConnection); }
  TConnectionGuard(const TConnectionGuard&) = delete;
  TConnectionGuard& operator=(const TConnectionGuard&) = delete;

private:
  TConnection& FConnection;
};
