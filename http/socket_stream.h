// A connected TCP socket as a byte stream, and the one place where a receive is held to the
// low-speed rule of the response being received.
#pragma once

#include <vector>

#include "http/byte_stream.h"
#include "platform/abort_signal.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

class TSocketStream : public IByteStream {
public:
  // Takes the connected socket, closed with the stream, and the read-ahead of its
  // connection (kept by the connection so that its memory serves the next socket too).
  // Never fails.
  TSocketStream(ws::TSocket socket, const TAbortSignal& abort, TReceiveBatch& readAhead)
      : FSocket(socket), FAbort(abort), FReadAhead(readAhead) {}
  ~TSocketStream() override;
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  // A socket connected to the first of the addresses that takes the connection. Raises
  // "erreur TCP/IP" when no socket can be made and "connexion impossible" with the last
  // address's error code when none connects (at once on abort).
  static ws::TSocket Connect(const std::vector<ws::TSocketAddress>& addresses, const TAbortSignal& abort);

  int Send(const char* data, int len) override;
  int Receive(char* data, int len, TTransferPace& pace) override;
  bool TooSlow() const override { return FTooSlow; }
  bool HasBuffered() const override { return !FReadAhead.Drained(); }
  bool IsIdle() override { return ws::PeekNow(FSocket) == ws::TPeek::Nothing; }

  // Receives what the socket holds now, without waiting and outside any pace (WSAETIMEDOUT
  // when nothing waits). Never raises.
  int ReceiveNow(char* data, int len);
  // Stops reading ahead of the receives: a layer above (TLS) reads ahead on its own. Bytes
  // already read ahead are still served first. Never fails.
  void StopReadingAhead() { FReadsAhead = false; }
  ws::TSocket Socket() const { return FSocket; }

private:
  ws::TSocket FSocket;
  const TAbortSignal& FAbort;
  TReceiveBatch& FReadAhead;  // taken from the kernel ahead of the receives
  bool FReadsAhead = true;
  bool FTooSlow = false;
};
