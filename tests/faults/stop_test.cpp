// What the user can do to a crawl: STOP while the name is looked up, while the connect
// waits, while a receive waits; STOP a second time to give up the target in progress; close
// the window the moment the crawl has ended. One STOP lets the target in progress finish;
// the second one ends the crawl within about a second, whatever the server does, with no
// failure shown, the old file whole and nothing recorded.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"
#include "tests/support/blackhole_listener.h"
#include "tests/support/child_process.h"
#include "tests/support/slow_dns.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

enum class TWhere { Lookup, Connect, ListingReceive, FileReceive };

struct TStopCase {
  const char* FName;
  TWhere FWhere;
};

void PrintTo(const TStopCase& stop, std::ostream* out) { *out << stop.FName; }

const std::string KHead = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

class StopFault : public TFaultSite {
protected:
  void SetUp() override {
    TFaultSite::SetUp();
    if (IsSkipped()) return;
    ServeFirstSite();
    SaveFirstSite();
    FServer->SetStallTime(10s);
  }

  // Everything a fault needs while the crawl is caught in `where`; the source to crawl.
  std::string Prepare(TWhere where, std::chrono::milliseconds slowness) {
    FServer->Serve("/m/", SecondListing());
    ServeFile("m/a.c", "1.2", BinaryBytes(5000, 2));
    switch (where) {
      case TWhere::Lookup:
        FResolver.emplace();
        if (!FResolver->Problem().empty()) return {};
        FNameServer.emplace(std::map<std::string, std::string>{{"slow.test", "127.0.0.1"}}, slowness);
        return "http://slow.test/m/";
      case TWhere::Connect:
        FBlackhole.emplace("127.0.0.3");
        return "http://127.0.0.3/m/";
      case TWhere::ListingReceive: {
        TScriptedReply stalled{SecondListing()};
        stalled.FStallAfter = 20;
        FServer->Serve("/m/", stalled);
        return "http://127.0.0.1/m/";
      }
      case TWhere::FileReceive: {
        TScriptedReply stalled{FileResponse(FContents["m/a.c"]["1.2"])};
        stalled.FStallAfter = stalled.FBytes.size() / 2;
        FServer->Serve("/m/a.c?rev=1.2", stalled);
        return "http://127.0.0.1/m/";
      }
    }
    return {};
  }

  // True while process `pid` holds a file open below the mirror: during a download only
  // its temporary file, which may have no name yet.
  bool HoldsAFileInTheMirror(int pid) const {
    std::error_code ignored;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
      const auto target = std::filesystem::read_symlink(fd.path(), ignored).string();
      if (target.rfind(FMirror.Path() + "/", 0) == 0) return true;
    }
    return false;
  }

  // Waits (bounded) until the crawl, run by process `pid`, is caught where the fault is;
  // true when it is.
  bool WaitUntilCaught(TWhere where, int pid = getpid()) {
    switch (where) {
      case TWhere::Lookup:
        return FNameServer->WaitForQueries(1, 5s);
      case TWhere::Connect:
        return FBlackhole->WaitForWaitingClient(5s);
      case TWhere::ListingReceive:
        return FServer->WaitForRequests(FRequestsBefore + 1, 5s);
      case TWhere::FileReceive:
        // The listing, then the file: only then is a file open below the mirror the download's.
        if (!FServer->WaitForRequests(FRequestsBefore + 2, 5s)) return false;
        // The download has begun once its temporary file is open.
        for (const auto deadline = TClock::now() + 5s; TClock::now() < deadline; std::this_thread::sleep_for(1ms))
          if (HoldsAFileInTheMirror(pid) || !TemporaryFiles(ReadMirror(FMirror.Path())).empty()) return true;
        return false;
    }
    return false;
  }

  void StartCaught(TWhere where, std::chrono::milliseconds slowness = 10s) {
    const std::string source = Prepare(where, slowness);
    if (source.empty()) GTEST_SKIP() << "no private resolver: " << FResolver->Problem();
    FRequestsBefore = FServer->Requests().size();
    FCaptionsBefore = FWindow.Captions().size();
    FControl.Button1Click(source);
    ASSERT_TRUE(WaitUntilCaught(where)) << "the crawl never got caught";
  }

  // One STOP while the download of a.c (taken first from `page`, the listing) stalls halfway:
  // that file is finished and no other target is taken, nothing is lost.
  void StopOnceDuringTheDownloadOfAC(const std::string& page) {
    FServer->SetStallTime(400ms);
    // Without a length the close after the stall ends the body: half of it is the file.
    TScriptedReply stalled{FileResponse(BinaryBytes(5000, 2))};
    stalled.FStallAfter = stalled.FBytes.size() / 2;
    FServer->Serve("/m/", OkResponse(page));
    FServer->Serve("/m/a.c?rev=1.2", stalled);
    const std::size_t head = stalled.FBytes.find("\r\n\r\n") + 4;
    Know("m/a.c", "1.2", stalled.FBytes.substr(head, *stalled.FStallAfter - head));
    FRequestsBefore = FServer->Requests().size();
    FControl.Button1Click("http://127.0.0.1/m/");
    ASSERT_TRUE(FServer->WaitForRequests(FRequestsBefore + 2, 5s));
    FControl.Button1Click("");
    ASSERT_TRUE(WaitForIdle(FControl, 5s));
    EXPECT_TRUE(FWindow.Failures().empty());
    EXPECT_EQ(TargetsOfThisCrawl(), (std::vector<std::string>{"/m/", "/m/a.c?rev=1.2"}));
    EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FContents["m/a.c"]["1.2"]);
    const auto lost = BytesLostSinceFirstSite();
    EXPECT_EQ(lost, 0u);
    TallyFault("user", FWindow.Failures().empty(), lost);
  }

  // The captions set since the crawl under test started.
  std::vector<std::string> CaptionsOfThisCrawl() const {
    const auto all = FWindow.Captions();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(FCaptionsBefore), all.end());
  }
  std::vector<std::string> TargetsOfThisCrawl() const {
    const auto all = FServer->Targets();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(FRequestsBefore), all.end());
  }

  std::optional<TTestResolver> FResolver;
  std::optional<TSlowDns> FNameServer;
  std::optional<TBlackholeListener> FBlackhole;
  std::size_t FRequestsBefore = 0;
  std::size_t FCaptionsBefore = 0;
};

class SecondStop : public StopFault, public testing::WithParamInterface<TStopCase> {};

TEST_P(SecondStop, GivesUpTheTargetInProgressAtOnce) {
  StartCaught(GetParam().FWhere);
  if (IsSkipped() || HasFatalFailure()) return;
  FControl.Button1Click("");
  EXPECT_EQ(FControl.State(), csStopRequested);
  EXPECT_FALSE(FControl.FormCloseQuery());
  const auto secondClick = TClock::now();
  FControl.Button1Click("");
  ASSERT_TRUE(WaitForIdle(FControl, 5s));
  const auto took = TClock::now() - secondClick;
  EXPECT_LT(took, 1s) << "the crawl took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms to end after the second STOP";

  const bool noFailure = FWindow.Failures().empty();
  EXPECT_TRUE(noFailure) << FWindow.Failures().front();
  EXPECT_EQ(CaptionsOfThisCrawl(), (std::vector<std::string>{"STOP", "GO"}));
  EXPECT_TRUE(FControl.FormCloseQuery());
  EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FOld);
  EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.1\n");
  EXPECT_EQ(TemporaryFiles(ReadMirror(FMirror.Path())), std::vector<std::string>{});
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("user", noFailure && took < 1s, lost);
}

const TStopCase KSecondStops[] = {
    {"DuringTheLookup", TWhere::Lookup},
    {"DuringTheConnect", TWhere::Connect},
    {"DuringAStalledListing", TWhere::ListingReceive},
    {"DuringAStalledDownload", TWhere::FileReceive},
};
INSTANTIATE_TEST_SUITE_P(Rows, SecondStop, testing::ValuesIn(KSecondStops),
                         [](const auto& info) { return std::string(info.param.FName); });

// One STOP: the crawl ends once the target in progress is done, and takes no other.
TEST_F(StopFault, OneStopDuringTheLookupEndsWhenItReturnsWithoutARequest) {
  const auto start = TClock::now();
  StartCaught(TWhere::Lookup, 800ms);
  if (IsSkipped() || HasFatalFailure()) return;
  FControl.Button1Click("");
  ASSERT_TRUE(WaitForIdle(FControl, 5s));
  EXPECT_GE(TClock::now() - start, 700ms) << "the crawl did not wait for the lookup";
  EXPECT_EQ(TargetsOfThisCrawl(), std::vector<std::string>{});
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(CaptionsOfThisCrawl(), (std::vector<std::string>{"STOP", "GO"}));
  TallyFault("user", FWindow.Failures().empty(), BytesLostSinceFirstSite());
}

TEST_F(StopFault, OneStopDuringTheConnectReadsThatPageAndFollowsNothing) {
  StartCaught(TWhere::Connect);
  if (HasFatalFailure()) return;
  FControl.Button1Click("");
  FBlackhole->Release(OkResponse(DirRow("sub") + FileRow("a.c", "1.2")));
  ASSERT_TRUE(WaitForIdle(FControl, 10s));
  EXPECT_EQ(FBlackhole->Answered(), 1);
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FOld);
  TallyFault("user", FWindow.Failures().empty(), BytesLostSinceFirstSite());
}

TEST_F(StopFault, OneStopDuringAStalledDownloadFinishesThatFileAndTakesNoOther) {
  StopOnceDuringTheDownloadOfAC(DirRow("sub") + FileRow("a.c", "1.2") + FileRow("b.c", "1.1"));
  EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.2\n");
}

// The same at the top of a run of files long enough to be prefetched on threads: the stop
// ends the prefetch too, and no other file of it is taken.
TEST_F(StopFault, OneStopDuringADownloadOfALongRunTakesNoOtherFileOfIt) {
  std::string page;
  for (int i = 0; i < 3000; ++i) page += FileRow("f" + std::to_string(i) + ".c", "1.1");
  // The last row is taken first.
  StopOnceDuringTheDownloadOfAC(page + FileRow("a.c", "1.2"));
  EXPECT_NE(Store("m").find("a.c=1.2\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Local("m/f0.c")));
}

TEST_F(StopFault, ASecondCtrlCEndsTheCommandLineAtOnce) {
  const std::string source = Prepare(TWhere::FileReceive, 10s);
  TTempDir logs;
  FRequestsBefore = FServer->Requests().size();
  TBackgroundProgram cli({PELMOR_CLI_PATH, "--mirror-root", FMirror.Path(), source}, logs.Path() + "/cli.log");
  ASSERT_TRUE(WaitUntilCaught(TWhere::FileReceive, cli.Pid()));
  cli.Signal(SIGINT);
  // Two signals of one kind that are both pending are one: the second goes only once the
  // first has been taken.
  ASSERT_TRUE(cli.WaitUntilSignalTaken(SIGINT, 5s)) << "the first Ctrl-C was never taken";
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cli.Wait(0ms), -1) << "one Ctrl-C must let the download go on";
  const auto secondInterrupt = TClock::now();
  cli.Signal(SIGINT);
  const int exitCode = cli.Wait(5s);
  const auto took = TClock::now() - secondInterrupt;
  EXPECT_EQ(exitCode, 130);
  EXPECT_LT(took, 1s);
  EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FOld);
  EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.1\n");
  EXPECT_EQ(TemporaryFiles(ReadMirror(FMirror.Path())), std::vector<std::string>{});
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("user", exitCode == 130 && took < 1s, lost);
}

// A window that notes any call that would make the worker wait after the crawl state is
// back at idle: a window closing at that moment would never answer it.
class TClosingWindow : public TRecordingWindow {
public:
  void Watch(const TCrawlControl* control) { FControl = control; }
  int LateCalls() const { return FLateCalls.load(); }

  void AppendLog(const std::string& text) override {
    Note();
    TRecordingWindow::AppendLog(text);
  }
  void ClearConsole() override {
    Note();
    TRecordingWindow::ClearConsole();
  }
  void AppendConsole(const std::string& line) override {
    Note();
    TRecordingWindow::AppendConsole(line);
  }
  void SetButtonCaption(const std::string& caption) override {
    Note();
    TRecordingWindow::SetButtonCaption(caption);
  }

private:
  void Note() {
    const TCrawlControl* control = FControl.load();
    if (control != nullptr && control->State() == csIdle) ++FLateCalls;
  }
  std::atomic<const TCrawlControl*> FControl{nullptr};
  std::atomic<int> FLateCalls{0};
};

TEST_F(StopFault, TheWindowClosesTheMomentTheCrawlHasEnded) {
  FServer->Serve("/ok/", OkResponse("<html></html>\n"));
  FServer->Serve("/gone/", HttpResponse("HTTP/1.1 404 Not Found", ""));
  TScriptedReply stalled{KHead + "<html>"};
  stalled.FStallAfter = KHead.size();
  FServer->Serve("/stall/", stalled);
  const std::pair<std::string, std::optional<std::string>> crawls[] = {
      {"/ok/", std::nullopt}, {"/gone/", "HTTP/1.1 404 Not Found"}, {"/stall/", std::nullopt}};
  int rightEnds = 0;
  for (int round = 0; round < 30; ++round) {
    const auto& [path, message] = crawls[round % 3];
    TClosingWindow window;
    auto control = std::make_unique<TCrawlControl>(window, FMirror.Path());
    window.Watch(control.get());
    const auto requests = FServer->Requests().size();
    control->Button1Click("http://127.0.0.1" + path);
    if (path == "/stall/") {
      ASSERT_TRUE(FServer->WaitForRequests(requests + 1, 5s));
      control->Button1Click("");
      control->Button1Click("");
    }
    const auto deadline = TClock::now() + 10s;
    while (!control->FormCloseQuery() && TClock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(control->FormCloseQuery());
    // Close now: the control goes with the window, waiting for its worker's clean-up.
    const auto closing = TClock::now();
    control.reset();
    window.Watch(nullptr);
    EXPECT_LT(TClock::now() - closing, 1s);
    const auto failures = window.Failures();
    const bool right = window.Beeps() == 1 && window.LateCalls() == 0 &&
                       failures == (message ? std::vector<std::string>{*message} : std::vector<std::string>{}) &&
                       window.Captions() == std::vector<std::string>{"STOP", "GO"};
    EXPECT_TRUE(right) << path << " in round " << round;
    rightEnds += right;
  }
  EXPECT_EQ(rightEnds, 30);
  TallyFault("user", rightEnds == 30, BytesLostSinceFirstSite());
}

}  // namespace
