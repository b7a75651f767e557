// The front ends' own lines about a crawl: where the mirror is, and what a crawl did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crawl/crawl_state.h"

// What a crawl did, as its summary tells it.
struct TCrawlSummary {
  std::uint64_t FFilesFetched = 0;
  std::uint64_t FBytesWritten = 0;
  std::uint64_t FFilesCurrent = 0;
  std::uint64_t FTargetsRefused = 0;
  std::uint64_t FFilesFailed = 0;
  std::uint64_t FListingsRead = 0;
  std::int64_t FElapsedMs = 0;
  TCrawlOutcome FOutcome = coDone;
  std::int64_t FNetworkWaitMs = 0;  // waited for the server's answers
  int FConnections = 1;
  bool FKeepAlive = false;
};

// How long a crawl with one connection and no keep-alive may wait for its server before the
// slow link note is said.
inline constexpr std::int64_t KSlowLinkMs = 5000;

// The line that says where the mirror goes: "== mirror folder " and the folder. Never fails.
std::string MirrorNote(const std::string& mirrorRoot);

// The counts of a crawl that has ended. Never fails.
TCrawlSummary SummaryOf(const TCrawlProgress& progress);

// One line: how it ended, then the counts and the time, e.g. "done: 3 files fetched
// (12.4 MiB), 5 current, 1 refused, 2 failed, 4 listings read, 1.2 s". Never fails.
std::string SummaryText(const TCrawlSummary& summary);

// Why targets were refused, said once after a crawl that refused any; empty when none was.
// Never fails.
std::string RefusedNote(const TCrawlSummary& summary);

// Said after the summary of a crawl with one connection and no keep-alive that waited more
// than `slowMs` for the server: how to ask several targets at once over kept connections, in
// both programs. Empty otherwise. Never fails.
std::string SlowLinkNote(const TCrawlSummary& summary, std::int64_t slowMs = KSlowLinkMs);

// What both programs say once a crawl has ended, in order: the refused note, the summary,
// the slow link note (each note only when it is not empty). Never fails but for memory.
std::vector<std::string> SummaryLines(const TCrawlSummary& summary);

// A byte count as people read it: "512 bytes", "1.0 KiB", "12.4 MiB" (powers of 1024, one
// decimal). Never fails.
std::string ByteSizeText(std::uint64_t bytes);

// A duration as people read it: "0.8 s", "2 min 05 s", "1 h 02 min". Never fails.
std::string DurationText(std::int64_t milliseconds);
