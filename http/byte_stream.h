// The byte stream under a connection: a socket, or TLS over one. The protocol code reads and
// writes through this alone and never asks which it is.
#pragma once

#include "http/transfer_pace.h"

class IByteStream {
public:
  virtual ~IByteStream() = default;
  // Sends all or part of the bytes: the count, or SOCKET_ERROR with ws::LastError() set.
  virtual int Send(const char* data, int len) = 0;
  // Receives up to len bytes, every socket receive under it held to `pace`: the count, 0 once
  // the peer has closed the stream, or SOCKET_ERROR with ws::LastError() set; WSAETIMEDOUT
  // with TooSlow() true when the bytes came slower than the pace allows.
  virtual int Receive(char* data, int len, TTransferPace& pace) = 0;
  // True when the last Receive failed because the pace was broken.
  virtual bool TooSlow() const = 0;
  // True when received bytes wait in the stream, not yet taken by a Receive. Never fails.
  virtual bool HasBuffered() const = 0;
  // For a stream kept between two exchanges: true when nothing came from the peer since the
  // last one, or only the stream's own protocol records; false when data, a close or a
  // failure did. Never fails.
  virtual bool IsIdle() = 0;
};
