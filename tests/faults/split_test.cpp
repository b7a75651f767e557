// A response cut into receives at every possible point: the head, the listing's links and a
// downloaded file must come out exactly as from one piece. The feed hands each piece to its
// own receive, so the cuts are real receive boundaries: in the status line, between a CR and
// its LF, at the end of the head, inside listing lines and inside the body.
#include <gtest/gtest.h>

#include <unistd.h>

#include <numeric>

#include "crawl/listing/reader.h"
#include "crawl/listing_download.h"
#include "crawl/response_body_source.h"
#include "http/request.h"
#include "mirror/download.h"
#include "mirror/file_entry.h"
#include "platform/crawl_error.h"
#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"
#include "tests/support/split_feed.h"

namespace {

struct TExchange {
  std::vector<std::string> FConsole;
  std::vector<std::string> FPending;
  std::string FFile;
  std::optional<std::string> FFailure;
};

enum class TRead { Listing, Download };

// Reads the response head and then the listing's download and reader (or the download into a file of its own, so
// nothing an earlier exchange wrote can stand in for it) over a feed of `response` cut at
// `cuts`.
TExchange Exchange(const std::string& response, const std::vector<std::size_t>& cuts, TRead read = TRead::Listing) {
  TTempDir folder;
  const std::string file = folder.Path() + "/a.c";
  TSplitFeed feed(response, cuts);
  TCrawlContext context;
  // The feed keeps its own end: the connection reads through a copy of it.
  context.FConnection.Attach(dup(feed.ReaderFd()));
  TRecordingWindow window;
  TCrawlProgress progress;
  TExchange result;
  try {
    context.FConnection.BeginResponse();
    if (const auto redirect = ReadResponseHead(context.FConnection, window)) Fail(redirect->FStatusLine);
    if (read == TRead::Listing) {
      const std::string page = ReadListingBody(context.FConnection);
      context.FPending = ReadListingPage(page, context.FOrigin, "/m/");
    } else {
      TResponseBodySource body(context.FConnection);
      DownloadFile(body, *PrepareFileEntry(folder.Path(), "/a.c", "1.1"), context.FPreparedFolders, context.FStores,
                   progress.FBytesWritten);
    }
  } catch (const ECrawlError& e) {
    result.FFailure = e.Message();
  }
  context.FConnection.Close();
  EXPECT_TRUE(feed.Finish()) << "the feed could not deliver every piece";
  result.FConsole = window.Console();
  for (const auto& target : context.FPending) result.FPending.push_back(target.FTarget);
  if (read == TRead::Download) result.FFile = ReadFileBytes(file);
  return result;
}

// Every way to cut the response once, and the cut at every byte.
std::vector<std::vector<std::size_t>> EveryCut(std::size_t size) {
  std::vector<std::vector<std::size_t>> cuts;
  for (std::size_t at = 1; at < size; ++at) cuts.push_back({at});
  std::vector<std::size_t> everyByte(size - 1);
  std::iota(everyByte.begin(), everyByte.end(), 1);
  cuts.push_back(everyByte);
  return cuts;
}

void ExpectSameWhereverCut(const std::string& response, TRead read) {
  const TExchange whole = Exchange(response, {}, read);
  ASSERT_EQ(whole.FFailure, std::nullopt);
  for (const auto& cuts : EveryCut(response.size())) {
    const TExchange cut = Exchange(response, cuts, read);
    const bool same = cut.FFailure == whole.FFailure && cut.FConsole == whole.FConsole &&
                      cut.FPending == whole.FPending && cut.FFile == whole.FFile;
    EXPECT_TRUE(same) << (cuts.size() == 1 ? "cut at " + std::to_string(cuts[0]) : "cut at every byte");
    TallyFault("receive splits", same, cut.FFile == whole.FFile ? 0 : whole.FFile.size());
    if (!same) return;
  }
}

TEST(ReceiveSplits, ALineSplitAnywhereGivesTheSameHeadAndLinks) {
  const std::string response =
      HttpResponse("HTTP/1.1 200 OK", FileRow("a.c", "1.2") + DirRow("sub") + FileRow("my file", "1.1") + "<a name=\"z\"",
                   {"Connection: close", "Content-Type: text/html"});
  const TExchange whole = Exchange(response, {});
  EXPECT_EQ(whole.FConsole, (std::vector<std::string>{"HTTP/1.1 200 OK", "Connection: close", "Content-Type: text/html"}));
  EXPECT_EQ(whole.FPending, (std::vector<std::string>{"/m/a.c?rev=1.2", "/m/sub/", "/m/my file?rev=1.1"}));
  ExpectSameWhereverCut(response, TRead::Listing);
}

TEST(ReceiveSplits, ABodySplitAnywhereIsWrittenWhole) {
  const std::string body = BinaryBytes(700, 3) + "\r\n\r\n";
  const std::string response = HttpResponse("HTTP/1.0 200 OK", body, {"Content-Length: " + std::to_string(body.size())});
  EXPECT_EQ(Exchange(response, {}, TRead::Download).FFile, body);
  ExpectSameWhereverCut(response, TRead::Download);
}

}  // namespace
