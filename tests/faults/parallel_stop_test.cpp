// STOP, the second STOP and a failure while eight targets are in flight: the crawl ends
// once they have ended (or at once, after a second STOP), takes no target more, and loses
// nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"

namespace {

using namespace std::chrono_literals;

constexpr int KConnections = 8;
constexpr int KFiles = 12;  // beside a.c and b.c, so more change than there are connections

std::string FName(int i) { return std::string("f") + (i < 10 ? "0" : "") + std::to_string(i) + ".c"; }

class ParallelFault : public TFaultSite {
protected:
  void SetUp() override {
    TFaultSite::SetUp();
    if (IsSkipped()) return;
    FControl.SetConnections(KConnections);
    std::string rows;
    for (int i = 1; i <= KFiles; ++i) rows += FileRow(FName(i), "1.1");
    ServeFirstSite(rows);
    FServer->AnswerConcurrently();
    for (int i = 1; i <= KFiles; ++i) ServeFile("m/" + FName(i), "1.1", BinaryBytes(20'000, 10 + i));
    SaveFirstSite();
    // Every file but b.c moves to 1.2.
    std::string moved;
    for (int i = 1; i <= KFiles; ++i) moved += FileRow(FName(i), "1.2");
    FServer->Serve("/m/", SecondListing(moved));
    FRequestsBefore = FServer->Requests().size();
  }

  // Serves 1.2 of `path` stalled halfway through its body; the server closes after the
  // stall, so that half is the complete revision.
  void ServeStalled(const std::string& path) {
    const std::string body = BinaryBytes(40'000, 99);
    TScriptedReply stalled{FileResponse(body)};
    const std::size_t head = stalled.FBytes.find("\r\n\r\n") + 4;
    stalled.FStallAfter = head + body.size() / 2;
    FServer->Serve("/" + path + "?rev=1.2", stalled);
    Know(path, "1.2", body.substr(0, body.size() / 2));
  }
  void ServeEveryFileStalled() {
    ServeStalled("m/a.c");
    for (int i = 1; i <= KFiles; ++i) ServeStalled("m/" + FName(i));
  }

  // Files of this process open below the mirror: the downloads in progress.
  int FilesHeldInTheMirror() const {
    int held = 0;
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
      const auto target = std::filesystem::read_symlink(fd.path(), ignored).string();
      // A download's file, not a folder the crawl holds open to sync.
      held += target.rfind(FMirror.Path() + "/", 0) == 0 && !std::filesystem::is_directory(target, ignored);
    }
    return held;
  }

  std::vector<std::string> TargetsOfThisCrawl() const {
    const auto all = FServer->Targets();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(FRequestsBefore), all.end());
  }

  // The files whose 1.2 this crawl asked for, as mirror paths.
  std::vector<std::string> FilesAskedFor() const {
    std::vector<std::string> files;
    for (const auto& target : TargetsOfThisCrawl())
      if (const auto query = target.find("?rev=1.2"); query != std::string::npos) files.push_back(target.substr(1, query - 1));
    return files;
  }

  // Every changed file holds 1.2 when this crawl asked for it and let it end
  // (`askedOnesAreNew`), the old 1.1 otherwise, and the stores say the same.
  void ExpectEachFileAsAskedFor(bool askedOnesAreNew) const {
    const auto asked = FilesAskedFor();
    const auto revisions = RecordedRevisions(ReadMirror(FMirror.Path()));
    for (const auto& [path, versions] : FContents) {
      if (path == "m/b.c") continue;
      const bool wasAsked = std::find(asked.begin(), asked.end(), path) != asked.end();
      const std::string expected = askedOnesAreNew && wasAsked ? "1.2" : "1.1";
      EXPECT_EQ(ReadFileBytes(Local(path)), versions.at(expected)) << path;
      EXPECT_EQ(revisions.at(path), expected) << path;
    }
  }

  std::size_t FRequestsBefore = 0;
};

TEST_F(ParallelFault, ASecondStopGivesUpEveryTargetInFlight) {
  ServeEveryFileStalled();
  FControl.Button1Click("http://127.0.0.1/m/");
  ASSERT_TRUE(FServer->WaitForRequests(FRequestsBefore + 1 + KConnections, 5s));
  for (const auto deadline = std::chrono::steady_clock::now() + 5s;
       FilesHeldInTheMirror() < KConnections && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(FilesHeldInTheMirror(), KConnections) << "the downloads never all began";
  FControl.Button1Click("");
  FControl.Button1Click("");
  ASSERT_TRUE(WaitForIdle(FControl, 5s));
  const bool noFailure = FWindow.Failures().empty();
  EXPECT_TRUE(noFailure) << FWindow.Failures().front();
  EXPECT_EQ(FServer->MostAtOnce(), KConnections);
  EXPECT_EQ(TargetsOfThisCrawl().size(), 1u + KConnections);
  ExpectEachFileAsAskedFor(false);
  EXPECT_EQ(TemporaryFiles(ReadMirror(FMirror.Path())), std::vector<std::string>{});
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("user", noFailure, lost);
}

TEST_F(ParallelFault, OneStopFinishesTheTargetsInFlightAndTakesNoOther) {
  FServer->SetStallTime(1s);
  ServeEveryFileStalled();
  FControl.Button1Click("http://127.0.0.1/m/");
  ASSERT_TRUE(FServer->WaitForRequests(FRequestsBefore + 1 + KConnections, 5s));
  FControl.Button1Click("");
  ASSERT_TRUE(WaitForIdle(FControl, 10s));
  const bool noFailure = FWindow.Failures().empty();
  EXPECT_TRUE(noFailure) << FWindow.Failures().front();
  EXPECT_EQ(TargetsOfThisCrawl().size(), 1u + KConnections);
  ExpectEachFileAsAskedFor(true);
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("user", noFailure, lost);
}

TEST_F(ParallelFault, AFailureEndsTheCrawlOnceTheTargetsInFlightHaveEnded) {
  FServer->SetStallTime(1s);
  ServeEveryFileStalled();
  // The eighth target taken (the stack is taken from its end) fails at once, while the
  // seven before it are still in flight.
  const std::string failing = "m/" + FName(KFiles - KConnections + 1);
  FServer->Serve("/" + failing + "?rev=1.2", HttpResponse("HTTP/1.1 404 Not Found", "no", {"Connection: close"}));
  FContents[failing].erase("1.2");
  FListed[failing] = "1.1";
  EXPECT_EQ(Crawl(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(FWindow.Failures().size(), 1u);
  EXPECT_EQ(TargetsOfThisCrawl().size(), 1u + KConnections);
  const auto asked = FilesAskedFor();
  EXPECT_NE(std::find(asked.begin(), asked.end(), failing), asked.end());
  EXPECT_EQ(ReadFileBytes(Local(failing)), FContents[failing]["1.1"]);
  for (const auto& path : asked) {
    if (path == failing) continue;
    EXPECT_EQ(ReadFileBytes(Local(path)), FContents[path]["1.2"]) << path;
  }
  EXPECT_EQ(TemporaryFiles(ReadMirror(FMirror.Path())), std::vector<std::string>{});
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("server", lost == 0, lost);
}

TEST_F(ParallelFault, KeepingGoingAFailureIsLoggedWithItsExplanationAndTheRestIsFetched) {
  FControl.SetKeepGoing(true);
  const std::string failing = "m/" + FName(KFiles - KConnections + 1);
  for (int i = 1; i <= KFiles; ++i) ServeFile("m/" + FName(i), "1.2", BinaryBytes(30'000, 50 + i));
  ServeFile("m/a.c", "1.2", BinaryBytes(30'000, 49));
  // Cut halfway through a body whose length the head gives: its bytes were written, then
  // thrown away.
  TScriptedReply cut{FileResponse(BinaryBytes(30'000, 7), true)};
  cut.FCloseAfter = cut.FBytes.size() - 15'000;
  FServer->Serve("/" + failing + "?rev=1.2", cut);
  FContents[failing].erase("1.2");
  FListed[failing] = "1.1";
  EXPECT_EQ(Crawl(), std::nullopt);
  const auto log = FWindow.Log();
  const auto line = std::find(log.begin(), log.end(), "!! /" + failing + "?rev=1.2 - transfert incomplet");
  ASSERT_NE(line, log.end());
  // Its explanation comes right under it, whatever the other connections log meanwhile.
  ASSERT_NE(line + 1, log.end());
  EXPECT_EQ(line[1].rfind("   ", 0), 0u) << line[1];
  EXPECT_EQ(ReadFileBytes(Local(failing)), FContents[failing]["1.1"]);
  std::uint64_t fetchedBytes = 0;
  for (const auto& [path, versions] : FContents) {
    if (path == "m/b.c" || path == failing) continue;
    EXPECT_EQ(ReadFileBytes(Local(path)), versions.at("1.2")) << path;
    fetchedBytes += versions.at("1.2").size();
  }
  // The count is of the bytes kept, though the downloads added to it side by side.
  EXPECT_EQ(FControl.Progress().FBytesWritten.load(), fetchedBytes);
  EXPECT_EQ(FControl.Progress().FFilesFailed.load(), 1u);
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  TallyFault("server", lost == 0, lost);
}

}  // namespace
