/*
 * Turns a crawl's progress counters into the lines shown about it. The counters are first copied
 * into a plain summary, and the sentences are built from that copy. Sizes and durations go through
 * two helpers that pick the unit by the rounded value, so rounding does not show a full next unit
 * in the smaller one.
 */
#include "crawl/crawl_notes.h"

#include <cstdio>
#include <iterator>

namespace {

std::string Counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Any value other than stopped or failed reads as done, so the word holds only once the crawl has
// recorded its end.
const char* OutcomeWord(TCrawlOutcome outcome) {
  switch (outcome) {
    case coStopped: return "stopped";
    case coFailed: return "failed";
    default: return "done";
  }
}

}  // namespace

std::string MirrorNote(const std::string& mirrorRoot) {
  return "== mirror folder " + (mirrorRoot.empty() ? std::string("/") : mirrorRoot);
}

TCrawlSummary SummaryOf(const TCrawlProgress& p) {
  // The values go in by position and must keep the order of TCrawlSummary's fields. Each load is
  // separate, so a copy taken while a crawl runs may mix slightly different moments.
  return {p.FFilesFetched.load(),   p.FBytesWritten.load(), p.FFilesCurrent.load(),
          p.FTargetsRefused.load(), p.FFilesFailed.load(),  p.FPagesListed.load(),
          p.FElapsedMs.load(),      static_cast<TCrawlOutcome>(p.FOutcome.load()),
          p.FNetworkWaitMs.load(),  p.FConnections,         p.FKeepAlive};
}

std::string SummaryText(const TCrawlSummary& s) {
  return std::string(OutcomeWord(s.FOutcome)) + ": " + Counted(s.FFilesFetched, "file", "files") + " fetched (" +
         ByteSizeText(s.FBytesWritten) + "), " + std::to_string(s.FFilesCurrent) + " current, " +
         std::to_string(s.FTargetsRefused) + " refused, " + std::to_string(s.FFilesFailed) + " failed, " +
         Counted(s.FListingsRead, "listing", "listings") + " read, " + DurationText(s.FElapsedMs);
}

std::string RefusedNote(const TCrawlSummary& s) {
  if (s.FTargetsRefused == 0) return {};
  return Counted(s.FTargetsRefused, "target was", "targets were") +
         " refused (the \"!! \" lines that name no failure): written where the listing says, they "
         "would have landed outside the mirror folder, over a revision store or a folder, or on a "
         "file another listed name has; or a listing's redirect led out of the source. They were "
         "skipped.";
}

std::vector<std::string> SummaryLines(const TCrawlSummary& summary) {
  std::vector<std::string> lines;
  if (std::string note = RefusedNote(summary); !note.empty()) lines.push_back(std::move(note));
  lines.push_back(SummaryText(summary));
  if (std::string note = SlowLinkNote(summary); !note.empty()) lines.push_back(std::move(note));
  return lines;
}

std::string SlowLinkNote(const TCrawlSummary& s, std::int64_t slowMs) {
  // No advice when the crawl already used several connections or kept them, nor when the wait is
  // exactly slowMs.
  if (s.FConnections > 1 || s.FKeepAlive || s.FNetworkWaitMs <= slowMs) return {};
  return "this crawl waited " + DurationText(s.FNetworkWaitMs) +
         " for the server, one request at a time on a new connection each: --connections 8 "
         "--keep-alive asks for several targets at once over kept connections (in the window: "
         "Connections 8 and Keep-alive, below the mirror folder; it remembers them)";
}

std::string ByteSizeText(std::uint64_t bytes) {
  if (bytes < 1024) return Counted(bytes, "byte", "bytes");
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // Starts in KiB: 1536 bytes show as 1.5 KiB. The largest 64-bit count comes to 16.0 EiB, so the
  // last unit suffices.
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Rounded the way it is shown, so 1023.95 KiB becomes "1.0 MiB", never "1024.0 KiB".
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string DurationText(std::int64_t ms) {
  if (ms < 0) ms = 0;
  char text[48];
  // 59,949 ms shows as 59.9 s; 59,950 becomes 60,450 / 1000 = 60 s and shows as 1 min 00 s.
  if (ms < 59'950) {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000);
  } else if (const std::int64_t s = (ms + 500) / 1000; s < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  } else {
    // Minutes are rounded from the rounded seconds: 3,599,500 ms is 3600 s, then 3630 / 60 = 60
    // minutes, shown as 1 h 00 min.
    const std::int64_t m = (s + 30) / 60;
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(m / 60), static_cast<long long>(m % 60));
  }
  return text;
}
