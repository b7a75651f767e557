// Feeds bytes to a reader in pieces that it receives exactly as cut, whatever its own
// timing: the pieces travel as records of a local packet socket pair, and one receive never
// returns more than one record. Pieces longer than the line reader's receive are sent as
// several records of that size, so no receive ever truncates one. Used by the tests and
// the fuzz targets (it needs nothing from the test framework).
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
  // offsets past the end are ignored). After the last piece the writing end is shut down, so
  // the reader then sees the peer close. Throws std::system_error.
  TSplitFeed(std::string bytes, std::vector<std::size_t> cuts);
  // Stops writing and closes both ends. Never fails.
  ~TSplitFeed();
  TSplitFeed(const TSplitFeed&) = delete;
  TSplitFeed& operator=(const TSplitFeed&) = delete;

  // The end the reader receives from (and may send its request to); owned by the feed.
  int ReaderFd() const { return FReader; }
  // Waits (at most 10 s) until every piece has been written; false when they could not be.
  bool Finish();

private:
  void Write();
  bool WriteRecord(const char* data, std::size_t len);

  std::string FBytes;
  std::vector<std::size_t> FCuts;
  int FReader = -1;
  int FWriter = -1;
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FWritten{false};
  std::atomic<bool> FDone{false};
  std::thread FThread;
};
