// The GO/STOP button's state machine and the clean-up of a crawl, through real crawls
// against the scripted server.
#include <gtest/gtest.h>

#include "crawl/crawl_control.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

class CrawlControl : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // Runs one crawl of `source` to its end.
  void Crawl(const std::string& source) {
    FControl.Button1Click(source);
    ASSERT_TRUE(WaitForIdle(FControl));
  }

  // Starts a crawl of /x/, whose answer holds the line for `stall` after `head`, then sends
  // `body` when `resume`, or closes; true once its request came in.
  [[nodiscard]] bool StartStalledCrawl(TScriptServer& server, const std::string& head, const std::string& body,
                                       std::chrono::milliseconds stall, bool resume = false) {
    TScriptedReply slow{head + body};
    slow.FStallAfter = head.size();
    slow.FResumeAfterStall = resume;
    server.SetStallTime(stall);
    server.Serve("/x/", slow);
    FControl.Button1Click("http://127.0.0.1/x/");
    return server.WaitForRequests(1, 5s);
  }

  void ExpectCleanedUp(int crawls = 1) {
    std::vector<std::string> captions;
    for (int i = 0; i < crawls; ++i) captions.insert(captions.end(), {"STOP", "GO"});
    EXPECT_EQ(FWindow.Captions(), captions);
    EXPECT_EQ(FWindow.Beeps(), crawls);
    EXPECT_EQ(FControl.State(), csIdle);
    EXPECT_TRUE(FControl.FormCloseQuery());
  }

  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(CrawlControl, AFirstCrawlRequestsTheSourceAndEndsIdle) {
  TScriptServer server;
  server.Serve("/cgi-bin/viewcvs.cgi/mod/", OkResponse("<html></html>\n"));
  Crawl("http://127.0.0.1/cgi-bin/viewcvs.cgi/mod/");
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/cgi-bin/viewcvs.cgi/mod/"});
  EXPECT_EQ(FWindow.Log(), std::vector<std::string>{">> /cgi-bin/viewcvs.cgi/mod/"});
  EXPECT_TRUE(FWindow.Failures().empty());
  ExpectCleanedUp();
}

TEST_F(CrawlControl, EveryFailureEndsTheCrawlWithItsExactMessage) {
  TScriptServer server;
  server.Serve("/gone/", HttpResponse("HTTP/1.1 404 Not Found", "no"));
  struct TCase {
    const char* FSource;
    const char* FMessage;
    std::size_t FLogLines;
    const char* FHintPart;  // of the line that explains it, "" for none
  };
  const TCase cases[] = {
      {"http://no-such-host.invalid/x/", "no-such-host.invalid : serveur inconnu", 0, "No computer has that name"},
      {"http://127.0.0.1:8080/x/", "connexion impossible(WINSOCK #10061)", 0, "Nothing answers at that address"},
      {"", "the source names no host", 0, ""},
      {"ftp://127.0.0.1/x/", "unknown scheme \"ftp\": the source must start with http:// or https://", 0, ""},
      {"http://127.0.0.9/x/", "connexion impossible(WINSOCK #10061)", 0, "Nothing answers at that address"},
      // The private network has no route but loopback.
      {"http://192.0.2.1/x/", "connexion impossible(WINSOCK #10051)", 0, ""},
      {"http://127.0.0.1/gone/", "HTTP/1.1 404 Not Found", 1, "no listing at this address"},
  };
  int crawls = 0;
  for (const auto& c : cases) {
    const auto logBefore = FWindow.Log().size();
    Crawl(c.FSource);
    ++crawls;
    ASSERT_EQ(FWindow.Failures().size(), static_cast<std::size_t>(crawls)) << c.FSource;
    EXPECT_EQ(FWindow.Failures().back(), c.FMessage);
    // The message stays as it is; the explanation comes beside it.
    const std::string hint = FWindow.Hints().back();
    if (*c.FHintPart == '\0') {
      EXPECT_EQ(hint, "") << c.FSource;
    } else {
      EXPECT_NE(hint.find(c.FHintPart), std::string::npos) << c.FSource << " gave " << hint;
    }
    EXPECT_EQ(FWindow.Log().size() - logBefore, c.FLogLines) << c.FSource;
  }
  ExpectCleanedUp(crawls);
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/gone/"});
}

TEST_F(CrawlControl, CloseIsRefusedWhileRunningAndAfterAStopRequest) {
  TScriptServer server;
  ASSERT_TRUE(StartStalledCrawl(server, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "<html>\n", 400ms));
  EXPECT_EQ(FControl.State(), csRunning);
  EXPECT_FALSE(FControl.FormCloseQuery());
  FControl.Button1Click("ignored");
  EXPECT_EQ(FControl.State(), csStopRequested);
  EXPECT_FALSE(FControl.FormCloseQuery());
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  ExpectCleanedUp();
}

TEST_F(CrawlControl, AStopRequestFinishesTheTargetInProgressFirst) {
  TScriptServer server;
  server.Serve("/x/s/", OkResponse(""));
  ASSERT_TRUE(StartStalledCrawl(server, "HTTP/1.1 200 OK\r\n\r\n", "<a name=\"s\" href=\"s/\">\n", 10s, true));
  FControl.Button1Click("");
  EXPECT_EQ(FControl.State(), csStopRequested);
  // Only now the rest of the listing comes, its link included.
  server.EndStall();
  ASSERT_TRUE(WaitForIdle(FControl));
  // The listing was read to its end and counted; its link is never fetched, the stop comes first.
  EXPECT_EQ(FControl.Progress().FPagesListed.load(), 1u);
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/x/"});
  EXPECT_TRUE(FWindow.Failures().empty());
  ExpectCleanedUp();
}

TEST_F(CrawlControl, AnInterruptStopsThenGivesUpButNeverStartsACrawl) {
  TScriptServer server;
  FControl.Interrupt();
  EXPECT_EQ(FControl.State(), csIdle);
  EXPECT_TRUE(FWindow.Captions().empty());
  ASSERT_TRUE(StartStalledCrawl(server, "HTTP/1.1 200 OK\r\n\r\n", "<a name=\"s\" href=\"s/\">\n", 5s));
  FControl.Interrupt();
  EXPECT_EQ(FControl.State(), csStopRequested);
  const auto start = std::chrono::steady_clock::now();
  FControl.Interrupt();
  ASSERT_TRUE(WaitForIdle(FControl));
  // Given up at once, not after the stall; and an interrupt after the end starts nothing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  FControl.Interrupt();
  FControl.WaitForWorker();
  EXPECT_EQ(FControl.State(), csIdle);
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/x/"});
  ExpectCleanedUp();
}

TEST_F(CrawlControl, ASecondCrawlRightAfterTheFirstKeepsBothWorkersApart) {
  TScriptServer server;
  server.Serve("/x/", OkResponse(""));
  for (int i = 0; i < 20; ++i) {
    FControl.Button1Click("http://127.0.0.1/x/");
    // Click again the moment the state is idle: the previous worker may still be finishing.
    while (FControl.State() != csIdle) std::this_thread::yield();
  }
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_EQ(server.Targets().size(), 20u);
  ExpectCleanedUp(20);
}

TEST_F(CrawlControl, ASecondCrawlOfTheSameMirrorFailsAtOnceAndWritesNothing) {
  TScriptServer server;
  server.Serve("/m/f.c?rev=1.1", OkResponse("content", "text/plain"));
  const std::string root = FMirror.Path() + "/made/by/the/crawl";
  TRecordingWindow firstWindow, secondWindow;
  TCrawlControl first{firstWindow, root}, second{secondWindow, root};
  TScriptedReply stalled{"HTTP/1.1 200 OK\r\n\r\n<a name=\"s\" href=\"s/\">\n"};
  stalled.FStallAfter = 19;
  server.Serve("/x/", stalled);
  // The first crawl makes the missing root and holds it while its listing stalls.
  first.Button1Click("http://127.0.0.1/x/");
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  second.Button1Click("http://127.0.0.1/m/f.c?rev=1.1");
  ASSERT_TRUE(WaitForIdle(second));
  EXPECT_EQ(secondWindow.Failures(),
            std::vector<std::string>{"another crawl is using the mirror folder " + root + "; try again once it has ended"});
  EXPECT_TRUE(secondWindow.Log().empty());
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/x/"});
  EXPECT_FALSE(std::filesystem::exists(root + "/m"));
  // Once the first crawl has ended the mirror is free again.
  first.Abort();
  ASSERT_TRUE(WaitForIdle(first));
  second.Button1Click("http://127.0.0.1/m/f.c?rev=1.1");
  ASSERT_TRUE(WaitForIdle(second));
  EXPECT_EQ(secondWindow.Failures().size(), 1u);
  EXPECT_EQ(ReadFileBytes(root + "/m/f.c"), "content");
}

TEST_F(CrawlControl, AMirrorRootThatCannotBeAFolderFailsBeforeAnyRequest) {
  TScriptServer server;
  server.Serve("/x/", OkResponse(""));
  const std::string root = FMirror.Path() + "/file";
  WriteFileBytes(root, "not a folder");
  TRecordingWindow window;
  TCrawlControl control{window, root};
  control.Button1Click("http://127.0.0.1/x/");
  ASSERT_TRUE(WaitForIdle(control));
  // The folder is what cannot be made: said with the system's reason, and what to do.
  EXPECT_EQ(window.Failures(), std::vector<std::string>{"cannot create the mirror folder " + root + ": Not a directory"});
  ASSERT_EQ(window.Hints().size(), 1u);
  EXPECT_TRUE(window.Hints()[0].starts_with("Choose a mirror folder you may write to (--mirror-root DIR")) << window.Hints()[0];
  EXPECT_TRUE(server.Targets().empty());
}

// The window reads the control at each caption: crawling at "STOP", over (the summary final)
// at "GO", whether the crawl ran to its end or failed.
TEST(CrawlControlEnd, TheCrawlIsOverWhenTheCaptionReturnsToGo) {
  REQUIRE_PRIVATE_NETWORK();
  struct TWindow : TRecordingWindow {
    void SetButtonCaption(const std::string& caption) override {
      TRecordingWindow::SetButtonCaption(caption + (FControl->Crawling() ? " crawling" : " over"));
    }
    TCrawlControl* FControl = nullptr;
  };
  TScriptServer server;
  server.Serve("/ok/", OkResponse("<html></html>\n"));
  TTempDir mirror;
  TWindow window;
  TCrawlControl control(window, mirror.Path());
  window.FControl = &control;
  for (const std::string source : {"http://127.0.0.1/ok/", "http://127.0.0.1/missing/"}) {
    control.Button1Click(source);
    ASSERT_TRUE(WaitForIdle(control));
    EXPECT_FALSE(control.Crawling());
  }
  EXPECT_EQ(window.Captions(), std::vector<std::string>({"STOP crawling", "GO over", "STOP crawling", "GO over"}));
  EXPECT_EQ(window.Failures().size(), 1u);
}

}  // namespace
