// Receives served from a read-ahead. One recv() takes up to KBatch times the size the
// caller asks for (at least KMinBytes), and the receives that follow are served from it,
// each at most the size it asks for, so a stream read in 80- or 512-byte receives costs one
// system call per batch instead of one per receive. The bytes and their order are the
// stream's; the read-ahead is bounded by ReadAheadFor.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

class TReceiveBatch {
public:
  static constexpr std::size_t KBatch = 32;
  // At least this much per kernel read, however small the receives: a big page taken in small
  // reads would pay the kernel's receive path, and the window updates it sends, each time.
  static constexpr std::size_t KMinBytes = 64 * 1024;

  // The most one Fill takes for receives of `len` bytes.
  static std::size_t ReadAheadFor(int len);

  // Copies out the next bytes received from socket `fd`, at most `len` (> 0): the count, 0
  // when the peer has closed the stream, or nothing when none are waiting (nor any from
  // another socket, which are dropped). Never fails.
  std::optional<int> Take(int fd, char* data, int len);
  // Receives, from the non-blocking socket `fd`, up to ReadAheadFor(len) bytes in one
  // read, once everything earlier was taken: the count of bytes (0 when the stream ended),
  // or -1 with errno set (EAGAIN when nothing has arrived).
  int Fill(int fd, int len);
  // True when the next receive from socket `fd` is served from here, without the kernel:
  // bytes of it wait, or its end does. Never fails.
  bool Ready(int fd) const { return fd == FSocket && (FNext < FCount || FEnded); }
  // True when every byte received has been taken and the stream has not ended: nothing from
  // the peer waits here.
  bool Drained() const { return FNext == FCount && !FEnded; }
  // Forgets everything, for a connection that ends; keeps the memory for the next one.
  void Reset();

private:
  int FSocket = -1;  // the socket the bytes came from
  std::vector<char> FArena;
  std::size_t FCount = 0;  // bytes received
  std::size_t FNext = 0;   // the first byte not yet taken
  bool FEnded = false;     // the peer closed the stream after the last byte
};
