// The body of the response being received on a connection, as a download reads it.
#pragma once

#include <string_view>

#include "http/connection.h"
#include "mirror/body_source.h"

// Bytes per receive while downloading.
inline constexpr int KBodyChunk = 512;

// Gives the body through the connection (TConnection::ReceiveBody: what came with the head
// first), at most KBodyChunk bytes at a time, until its end.
class TResponseBodySource final : public IBodySource {
public:
  explicit TResponseBodySource(TConnection& connection) : FConnection(connection) {}
  TResponseBodySource(const TResponseBodySource&) = delete;
  TResponseBodySource& operator=(const TResponseBodySource&) = delete;

  // Raises what ReceiveBody raises ("transfert incomplet" among them).
  std::string_view NextBytes() override;

private:
  TConnection& FConnection;
  char FChunk[KBodyChunk];  // not cleared: only what a receive filled is ever given
};
