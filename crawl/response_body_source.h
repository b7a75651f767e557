// The body of the response being received on a connection, as a download reads it.
#pragma once

#include <string_view>

#include "http/connection.h"
#include "mirror/body_source.h"

// Bytes per receive while downloading.
inline constexpr int KBodyChunk = 512;

// Gives what came with the head first (FBuffer), then receives of at most KBodyChunk bytes
// through the connection's response reader, until the body's end.
class TResponseBodySource final : public IBodySource {
public:
  explicit TResponseBodySource(TConnection& connection) : FConnection(connection) {}
  // Empties FBuffer, read or not: the connection keeps nothing of this body. Never fails.
  ~TResponseBodySource() override;
  TResponseBodySource(const TResponseBodySource&) = delete;
  TResponseBodySource& operator=(const TResponseBodySource&) = delete;

  // Raises what ReceiveResponse raises ("transfert incomplet" among them).
  std::string_view NextBytes() override;

private:
  TConnection& FConnection;
  bool FHeadBytesGiven = false;
  char FChunk[KBodyChunk];  // not cleared: only what a receive filled is ever given
};
