// Where the recordings of real servers are: ../shared beside the checkout. A user's clone
// may not have it; tests that need it skip.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

inline std::filesystem::path SharedDir() { return PELMOR_SHARED_DIR; }
inline std::filesystem::path PeerDir(const std::string& name) { return SharedDir() / "peers" / name; }
inline std::filesystem::path RecordingDir() { return PeerDir("viewcvs-0.8"); }

// The lines of a recording's TSV file (a manifest, heads.tsv), each split at its tabs.
inline std::vector<std::vector<std::string>> ReadTsv(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFileBytes(file));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

#define REQUIRE_RECORDING()                                                                   \
  do {                                                                                        \
    if (!std::filesystem::exists(RecordingDir() / "manifest.tsv"))                            \
      GTEST_SKIP() << "the recording of a real server is not at " << RecordingDir().string() \
                   << " (../shared is absent in this checkout)";                              \
  } while (0)

// The same for the recording in `dir`.
#define REQUIRE_PEER_RECORDING(dir)                                                          \
  do {                                                                                        \
    if (!std::filesystem::exists((dir) / "manifest.tsv"))                                     \
      GTEST_SKIP() << "the recording of a real server is not at " << (dir).string()          \
                   << " (../shared is absent in this checkout)";                              \
  } while (0)
