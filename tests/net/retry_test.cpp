// --retries and --wait against the scripted server: a request made again after a failure
// that may pass, never after one that will not, and waits that a stop ends at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "crawl/crawl_control.h"
#include "tests/support/compress.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string KListing = "/m/";
const std::string KFile = "/m/a.c?rev=1.2";
const std::string KPage = ViewCvsFileRow("a.c", "1.2");

TScriptedReply Unavailable(std::vector<std::string> headers = {}) {
  headers.push_back("Connection: close");
  return HttpResponse("HTTP/1.1 503 Service Unavailable", "busy\n", headers);
}

// The connection reset once the request is in, before any byte of an answer.
TScriptedReply Reset() {
  TScriptedReply reset{"HTTP/1.1 200 OK\r\n"};
  reset.FCloseAfter = 0;
  reset.FReset = true;
  return reset;
}

// "new" in gzip, the body ended by the close; cut before its stream's end when `cut`.
TScriptedReply Gzipped(bool cut) {
  const std::string body = Compressed("new", TZlibWrap::Gzip);
  TScriptedReply reply{HttpResponse("HTTP/1.1 200 OK", body, {"Connection: close", "Content-Encoding: gzip"})};
  if (cut) reply.FCloseAfter = reply.FBytes.size() - 4;
  return reply;
}

std::string Again(const std::string& target, const std::string& failure, const std::string& wait, int retry,
                  int of) {
  return "~~ " + target + " - " + failure + "; trying again in " + wait + " (" + std::to_string(retry) + " of " +
         std::to_string(of) + ")";
}

class Retries : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
};

// One crawl's window and control, its mirror in a folder of its own.
struct TCrawlRun {
  explicit TCrawlRun(int retries, int connections = 1, bool compressed = false) {
    FControl.SetRetries(retries);
    FControl.SetConnections(connections);
    FControl.SetCompressed(compressed);
    // The waits are those of the log lines, a thousand times shorter.
    FControl.SetRetryWaitScale(0.001);
  }

  void Crawl() {
    FControl.Button1Click("http://127.0.0.1" + KListing);
    ASSERT_TRUE(WaitForIdle(FControl));
  }

  // Waits until `reached` holds, at most 10 s; true when it did.
  template <typename TCondition>
  bool WaitFor(TCondition reached) {
    for (int i = 0; i < 1000 && !reached(); ++i) std::this_thread::sleep_for(10ms);
    return reached();
  }

  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(Retries, AFailureThatMayPassIsTriedAgainAndTheWholeMirrorIsMade) {
  const std::string k503 = "HTTP/1.1 503 Service Unavailable";
  const std::string kReset = "erreur de lecture(WINSOCK #10054)";
  struct TCase {
    const char* FName;
    std::vector<TScriptedReply> FListing;  // its answers in turn
    std::vector<TScriptedReply> FFile;
    int FConnections;
    std::vector<std::string> FLog;
    bool FCompressed = false;
  };
  const TCase cases[] = {
      {"a file answered 503 twice",
       {OkResponse(KPage)},
       {Unavailable(), Unavailable(), OkResponse("new")},
       1,
       {">> " + KListing, ">> " + KFile, Again(KFile, k503, "1 s", 1, 3), ">> " + KFile,
        Again(KFile, k503, "2 s", 2, 3), ">> " + KFile}},
      {"the same on four connections",
       {OkResponse(KPage)},
       {Unavailable(), Unavailable(), OkResponse("new")},
       4,
       {">> " + KListing, ">> " + KFile, Again(KFile, k503, "1 s", 1, 3), ">> " + KFile,
        Again(KFile, k503, "2 s", 2, 3), ">> " + KFile}},
      {"a file whose connection is reset once",
       {OkResponse(KPage)},
       {Reset(), OkResponse("new")},
       1,
       {">> " + KListing, ">> " + KFile, Again(KFile, kReset, "1 s", 1, 3), ">> " + KFile}},
      {"a listing answered 503 with the wait it asks for",
       {Unavailable({"Retry-After: 7"}), OkResponse(KPage)},
       {OkResponse("new")},
       1,
       {">> " + KListing, Again(KListing, k503, "7 s", 1, 3), ">> " + KListing, ">> " + KFile}},
      // Asked again with a decoder of its own: nothing of the cut stream is left in it.
      {"a compressed file cut before its stream ends",
       {OkResponse(KPage)},
       {Gzipped(true), Gzipped(false)},
       1,
       {">> " + KListing, ">> " + KFile, Again(KFile, "the gzip body is cut short", "1 s", 1, 3), ">> " + KFile},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TCrawlRun run(3, c.FConnections, c.FCompressed);
    TScriptServer server;
    server.ServeInTurn(KListing, c.FListing);
    server.ServeInTurn(KFile, c.FFile);
    run.Crawl();
    EXPECT_TRUE(run.FWindow.Failures().empty());
    EXPECT_EQ(run.FWindow.Log(), c.FLog);
    EXPECT_EQ(ReadFileBytes(run.FMirror.Path() + "/m/a.c"), "new");
    EXPECT_EQ(ReadFileBytes(run.FMirror.Path() + "/m/Pelmor.ini"), "[rev]\na.c=1.2\n");
  }
}

// Without --retries the first failure ends the crawl as it always did; a 404 is never asked
// again; and once the tries are spent the failure is the one of a single try.
TEST_F(Retries, AFailureIsTheSameWhenNoTryIsLeftOrNoneIsWorthIt) {
  struct TCase {
    const char* FName;
    int FRetries;
    TScriptedReply FAnswer;
    std::string FFailure;
    std::size_t FRequests;
  };
  const TCase cases[] = {
      {"503 without --retries", 0, Unavailable(), "HTTP/1.1 503 Service Unavailable", 1},
      {"a reset without --retries", 0, Reset(), "erreur de lecture(WINSOCK #10054)", 1},
      {"404 with --retries", 3, HttpResponse("HTTP/1.1 404 Not Found", "no\n", {"Connection: close"}),
       "HTTP/1.1 404 Not Found", 1},
      {"403 with --retries", 3, HttpResponse("HTTP/1.1 403 Forbidden", "no\n", {"Connection: close"}),
       "HTTP/1.1 403 Forbidden", 1},
      {"503 every time", 2, Unavailable(), "HTTP/1.1 503 Service Unavailable", 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TCrawlRun run(c.FRetries);
    TScriptServer server;
    server.Serve(KListing, c.FAnswer);
    run.Crawl();
    EXPECT_EQ(server.Targets(), std::vector<std::string>(c.FRequests, KListing));
    EXPECT_EQ(run.FWindow.Failures(), std::vector<std::string>{c.FFailure});
    const auto log = run.FWindow.Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("~~ "); }),
              static_cast<std::ptrdiff_t>(c.FRequests - 1));
  }
}

// A stop ends a wait at once, whether it waits to try again or pauses between requests.
TEST_F(Retries, AStopEndsAWaitAtOnce) {
  struct TCase {
    const char* FName;
    int FRetries;
    std::chrono::milliseconds FWait;
    TScriptedReply FListing;
    std::string FLogLineBeforeTheWait;
  };
  const TCase cases[] = {
      {"the server's Retry-After, cut to two minutes", 3, 0ms, Unavailable({"Retry-After: 600"}),
       "~~ /m/ - HTTP/1.1 503 Service Unavailable; trying again in 120 s (1 of 3)"},
      {"an hour's pause before the file's request", 0, 3600s, OkResponse(KPage), ">> /m/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TCrawlRun run(c.FRetries);
    ASSERT_TRUE(run.FControl.SetRetryWaitScale(1));
    ASSERT_TRUE(run.FControl.SetWait(c.FWait));
    TScriptServer server;
    server.Serve(KListing, c.FListing);
    server.Serve(KFile, OkResponse("new"));
    run.FControl.Button1Click("http://127.0.0.1" + KListing);
    // In the wait: after the line that comes before it, and once the listing is read (the
    // pause comes before the file's request).
    ASSERT_TRUE(run.WaitFor([&] {
      const auto log = run.FWindow.Log();
      const bool listed = c.FWait.count() == 0 || run.FControl.Progress().FPagesListed.load() == 1;
      return listed && std::find(log.begin(), log.end(), c.FLogLineBeforeTheWait) != log.end();
    }));
    run.FControl.Button1Click("");
    ASSERT_TRUE(WaitForIdle(run.FControl, 10s));
    EXPECT_EQ(server.Targets(), std::vector<std::string>{KListing});
    EXPECT_EQ(run.FControl.Progress().FOutcome.load(), coStopped);
    EXPECT_TRUE(run.FWindow.Failures().empty());
  }
}

}  // namespace
