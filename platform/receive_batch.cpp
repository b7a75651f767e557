/*
 * Take hands out the arena's bytes from FNext up to FCount, and Fill overwrites the arena from its
 * start, so filling before Take has run dry loses bytes.
 */
#include "platform/receive_batch.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

std::optional<int> TReceiveBatch::Take(int fd, char* data, int len) {
  if (fd != FSocket) {
    Reset();
    return std::nullopt;
  }
  // The end mark stays set, so repeated calls keep returning 0.
  if (FNext == FCount) return FEnded ? std::optional<int>(0) : std::nullopt;
  const std::size_t count = std::min(FCount - FNext, static_cast<std::size_t>(len));
  std::memcpy(data, FArena.data() + FNext, count);
  FNext += count;
  return static_cast<int>(count);
}

std::size_t TReceiveBatch::ReadAheadFor(int len) {
  // For len 512 the product is 16384, so 65536 wins; for 2560 it is 81920.
  return std::max(KBatch * static_cast<std::size_t>(len), KMinBytes);
}

int TReceiveBatch::Fill(int fd, int len) {
  const std::size_t size = ReadAheadFor(len);
  if (FArena.size() < size) FArena.resize(size);
  const ssize_t received = ::recv(fd, FArena.data(), size, 0);
  // Leaves the socket, counts and end mark unchanged.
  if (received < 0) return -1;
  FSocket = fd;
  FNext = 0;
  FCount = static_cast<std::size_t>(received);
  FEnded = received == 0;
  return static_cast<int>(received);
}

void TReceiveBatch::Reset() {
  FSocket = -1;
  FCount = FNext = 0;
  FEnded = false;
}
