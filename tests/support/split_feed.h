// Feeds bytes to a reader in pieces that it receives exactly as cut, whatever its own
// timing: the pieces travel over a local stream socket pair, and the next piece is written
// only once the reader has taken every byte of the one before and is out of the receive
// that took them, so no receive ever spans a cut. A stream delivers every byte queued
// before its end, so the reader sees the peer close only after the last one. The thread
// that makes the feed is its reader. Used by the tests and the fuzz targets (it needs
// nothing from the test framework).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

class TSplitFeed {
public:
  // Makes the socket pair (both ends non-blocking, as the crawler's sockets are) and starts
  // writing `bytes` cut at `cuts` (offsets into `bytes`, in any order; 0, duplicates and
  // offsets past the end are ignored) to the calling thread. After the last piece the
  // writing end is shut down, so the reader then sees the peer close. Throws
  // std::system_error, also when the calling thread's state cannot be read from /proc.
  TSplitFeed(std::string bytes, std::vector<std::size_t> cuts);
  // Stops writing and closes both ends. Never fails.
  ~TSplitFeed();
  TSplitFeed(const TSplitFeed&) = delete;
  TSplitFeed& operator=(const TSplitFeed&) = delete;

  // The end the reader receives from (and may send its request to); owned by the feed.
  int ReaderFd() const { return FReader; }
  // Called by the reader once it reads no more: the pieces it has not taken are written
  // without waiting for it. Then waits (at most 10 s) until every piece has been written;
  // false when they could not be.
  bool Finish();

private:
  void Write();
  bool WritePiece(const char* data, std::size_t len);
  bool WaitUntilTaken() const;
  bool ReaderMayBeReceiving() const;

  std::string FBytes;
  std::vector<std::size_t> FCuts;
  int FReader = -1;
  int FWriter = -1;
  int FReaderCall = -1;  // the reader thread's /proc syscall file
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FReaderDone{false};
  std::atomic<bool> FWritten{false};
  std::atomic<bool> FDone{false};
  std::thread FThread;
};
