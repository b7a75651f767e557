#include "platform/receive_batch.h"

#include <algorithm>
#include <cstring>

std::optional<int> TReceiveBatch::Take(int fd, char* data, int len) {
  if (fd != FSocket) {
    Reset();
    return std::nullopt;
  }
  if (FNext == FCount) return FEnded ? std::optional<int>(0) : std::nullopt;
  const std::size_t pieceLength = FHeaders[FNext].msg_len;
  const std::size_t count = std::min(pieceLength - FOffset, static_cast<std::size_t>(len));
  std::memcpy(data, static_cast<const char*>(FPieces[FNext].iov_base) + FOffset, count);
  FOffset += count;
  if (FOffset == pieceLength) {
    ++FNext;
    FOffset = 0;
  }
  return static_cast<int>(count);
}

int TReceiveBatch::Fill(int fd, int len) {
  const auto pieceSize = static_cast<std::size_t>(len);
  if (FArena.size() < KBatch * pieceSize) FArena.resize(KBatch * pieceSize);
  for (std::size_t i = 0; i < KBatch; ++i) {
    FPieces[i] = {FArena.data() + i * pieceSize, pieceSize};
    FHeaders[i] = {};
    FHeaders[i].msg_hdr.msg_iov = &FPieces[i];
    FHeaders[i].msg_hdr.msg_iovlen = 1;
  }
  // The first piece takes what has arrived; the others only what is already there too.
  const int received = recvmmsg(fd, FHeaders.data(), KBatch, MSG_WAITFORONE, nullptr);
  if (received < 0) return -1;
  FSocket = fd;
  FNext = FOffset = FCount = 0;
  // On a stream an empty piece is the end of it, and every piece after it is empty too.
  while (FCount < static_cast<std::size_t>(received) && FHeaders[FCount].msg_len > 0) ++FCount;
  FEnded = FCount < static_cast<std::size_t>(received);
  return static_cast<int>(FCount);
}

void TReceiveBatch::Reset() {
  FSocket = -1;
  FCount = FNext = FOffset = 0;
  FEnded = false;
}
