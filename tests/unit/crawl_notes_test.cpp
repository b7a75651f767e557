// The summary line and its sizes and times, as a user reads them.
#include <gtest/gtest.h>

#include "crawl/crawl_notes.h"

namespace {

// The values sit on both sides of each rounding edge. 59,949 ms still reads 59.9 s, but 59,950
// would round to 60.0 s and so moves on to minutes; 3,599,500 ms likewise becomes a full hour. A
// negative time reads as zero, and the largest 64-bit size stays in EiB.
TEST(CrawlNotes, SizesAndTimesReadAsPeopleWriteThem) {
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},           {1, "1 byte"},          {1023, "1023 bytes"},
      {1024, "1.0 KiB"},        {1536, "1.5 KiB"},      {13002342, "12.4 MiB"},
      {1048524, "1023.9 KiB"}, {1048525, "1.0 MiB"},  // 1023.95 KiB rounds up to the next unit, not to "1024.0 KiB"
      {5ull << 30, "5.0 GiB"},  {~0ull, "16.0 EiB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(ByteSizeText(bytes), text) << bytes;
  const std::pair<std::int64_t, const char*> times[] = {
      {0, "0.0 s"},          {849, "0.8 s"},           {59'949, "59.9 s"},  {59'950, "1 min 00 s"},
      {125'400, "2 min 05 s"}, {3'599'499, "59 min 59 s"}, {3'599'500, "1 h 00 min"},
      {3'720'000, "1 h 02 min"}, {-5, "0.0 s"},
  };
  for (const auto& [ms, text] : times) EXPECT_EQ(DurationText(ms), text) << ms;
}

TEST(CrawlNotes, SummaryTellsHowTheCrawlEndedAndEveryCount) {
  TCrawlSummary s{3, 13002342, 5, 1, 2, 4, 1234, coDone};
  EXPECT_EQ(SummaryText(s), "done: 3 files fetched (12.4 MiB), 5 current, 1 refused, 2 failed, 4 listings read, 1.2 s");
  s = {1, 1, 0, 0, 0, 1, 0, coStopped};
  EXPECT_EQ(SummaryText(s), "stopped: 1 file fetched (1 byte), 0 current, 0 refused, 0 failed, 1 listing read, 0.0 s");
  s.FOutcome = coFailed;
  EXPECT_EQ(SummaryText(s).substr(0, 8), "failed: ");
  EXPECT_EQ(RefusedNote(s), "");
  s.FTargetsRefused = 2;
  EXPECT_EQ(RefusedNote(s).rfind("2 targets were refused (the \"!! \" lines that name no failure): ", 0), 0u);
  EXPECT_EQ(MirrorNote("/home/u/.local/share/pelmor"), "== mirror folder /home/u/.local/share/pelmor");
  EXPECT_EQ(MirrorNote(""), "== mirror folder /");
}

// Only a crawl with the defaults that waited longer than the limit for its server is told
// of several kept connections; the note says how long it waited, and both programs' ways.
TEST(CrawlNotes, ALongWaitWithTheDefaultsSuggestsSeveralKeptConnections) {
  const struct {
    std::int64_t FWaitedMs;
    int FConnections;
    bool FKeepAlive;
    bool FSaid;
  } cases[] = {
      {12'300, 1, false, true}, {1'001, 1, false, true}, {1'000, 1, false, false},
      {12'300, 8, false, false}, {12'300, 1, true, false},
  };
  for (const auto& c : cases) {
    TCrawlSummary s;
    s.FNetworkWaitMs = c.FWaitedMs;
    s.FConnections = c.FConnections;
    s.FKeepAlive = c.FKeepAlive;
    const std::string note = SlowLinkNote(s, 1'000);
    EXPECT_EQ(!note.empty(), c.FSaid) << c.FWaitedMs << " " << c.FConnections << " " << c.FKeepAlive;
    if (c.FWaitedMs == 12'300 && c.FSaid) {
      EXPECT_EQ(note.rfind("this crawl waited 12.3 s for the server, one request at a time", 0), 0u) << note;
      EXPECT_NE(note.find("--connections 8 --keep-alive"), std::string::npos);
      EXPECT_NE(note.find("in the window: Connections 8 and Keep-alive"), std::string::npos);
    }
  }
}

}  // namespace
