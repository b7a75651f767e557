// Receives taken from the kernel several at a time. One recvmmsg() call fills up to KBatch
// pieces of the size the caller asked for, and the receives that follow are served from
// them, so a stream read in 80- or 512-byte receives costs one system call per batch
// instead of one per receive. Each piece is one kernel receive of at most that size; the
// read-ahead is bounded by KBatch pieces.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class TReceiveBatch {
public:
  static constexpr std::size_t KBatch = 32;

  // Copies out the next bytes received from socket `fd`, at most `len` (> 0): the count, 0
  // when the peer has closed the stream, or nothing when none are waiting (nor any from
  // another socket, which are dropped). Never fails.
  std::optional<int> Take(int fd, char* data, int len);
  // Receives a new batch of pieces of `len` bytes from the non-blocking socket `fd`, once
  // everything earlier was taken: the count of pieces with bytes (0 when the stream ended at
  // once), or -1 with errno set (EAGAIN when nothing has arrived).
  int Fill(int fd, int len);
  // True when every piece received has been taken and the stream has not ended: nothing
  // from the peer waits here.
  bool Drained() const { return FNext == FCount && !FEnded; }
  // Forgets everything, for a connection that ends; keeps the memory for the next one.
  void Reset();

private:
  int FSocket = -1;  // the socket the pieces came from
  std::vector<char> FArena;
  std::array<mmsghdr, KBatch> FHeaders{};
  std::array<iovec, KBatch> FPieces{};
  std::size_t FCount = 0;   // pieces received
  std::size_t FNext = 0;    // the piece being taken
  std::size_t FOffset = 0;  // bytes of it already taken
  bool FEnded = false;      // the peer closed the stream after the last piece
};
