// pelmor-cli killed outright (SIGKILL) at random moments of a crawl of the sample site. Right
// after each kill no store may name a revision that is not whole on disk, and a normal
// crawl must then bring the mirror to exactly the site's contents: every file, every
// revision, nothing else (no temporary file left by the killed run).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>

#include "platform/temp_file.h"
#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"
#include "tests/faults/mirror_audit.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int KKills = 20;
const std::string KSource = "http://127.0.0.2/cgi-bin/viewcvs.cgi/mod/";
const std::string KMirrored = "cgi-bin/viewcvs.cgi/";

// The seed of this run's moments: PELMOR_FAULT_SEED replays a run.
unsigned SeedOfRun() {
  if (const char* seed = std::getenv("PELMOR_FAULT_SEED")) return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
  return std::random_device{}();
}

std::size_t LinesIn(const std::string& file) {
  const std::string text = ReadFileBytes(file);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The paths whose bytes differ between two sets of files, for a failure message.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string paths;
  for (const auto& [path, bytes] : a)
    if (!b.count(path) || b.at(path) != bytes) paths += " " + path;
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) paths += " " + path + " (missing)";
  return paths;
}

class KilledCrawl : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO, "127.0.0.2");
    ReadSite();
  }

  // The site as the sample server shows it: every visible file below mod/ with the revision
  // REVISIONS gives it (1.1 when it names none).
  void ReadSite() {
    const fs::path repo = PELMOR_SAMPLE_REPO;
    std::map<std::string, std::string> revisions;
    std::istringstream lines(ReadFileBytes(repo / "REVISIONS"));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      const auto tab = line.find('\t');
      const auto end = line.find('\t', tab + 1);
      revisions[line.substr(0, tab)] = line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1);
    }
    for (auto it = fs::recursive_directory_iterator(repo / "mod"); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().filename().string().front() == '.') {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      const std::string relative = fs::relative(it->path(), repo).string();
      const std::string revision = revisions.count(relative) ? revisions[relative] : "1.1";
      FContents[KMirrored + relative][revision] = ReadFileBytes(it->path());
      FListed[KMirrored + relative] = revision;
    }
  }

  TRunResult Cli(const std::string& mirror) const {
    return RunProgram({PELMOR_CLI_PATH, "--mirror-root", mirror, KSource}, 30s);
  }

  // True when the mirror holds exactly the site: its files byte for byte, each recorded at
  // its revision, and nothing else but the stores.
  bool ExpectExactSite(const std::string& mirror) const {
    const auto files = ReadMirror(mirror);
    std::map<std::string, std::string> content;
    for (const auto& [path, bytes] : files)
      if (fs::path(path).filename() != "Pelmor.ini") content[path] = bytes;
    std::map<std::string, std::string> expected;
    for (const auto& [path, revisions] : FContents) expected[path] = revisions.begin()->second;
    const bool sameFiles = content == expected;
    const bool sameRevisions = RecordedRevisions(files) == FListed;
    EXPECT_TRUE(sameFiles) << "the mirror's files differ from the site's:" << Differences(content, expected);
    EXPECT_TRUE(sameRevisions) << "the stores differ from the site's revisions";
    return sameFiles && sameRevisions;
  }

  std::unique_ptr<TSampleServer> FServer;
  TRevisionContents FContents;
  std::map<std::string, std::string> FListed;
};

TEST_F(KilledCrawl, AtTwentyRandomMomentsNothingIsLostAndTheNextCrawlRepairsAll) {
  const unsigned seed = SeedOfRun();
  RecordProperty("seed", std::to_string(seed));
  std::cout << "kill moments from seed " << seed << " (set PELMOR_FAULT_SEED to replay)\n";
  std::mt19937 random(seed);

  // A whole crawl first: the requests it makes are the moments to choose from.
  TTempDir clean;
  const auto whole = Cli(clean.Path());
  ASSERT_EQ(whole.FExitCode, 0) << whole.FStderr;
  ASSERT_TRUE(ExpectExactSite(clean.Path()));
  const auto requests = static_cast<std::size_t>(std::count(whole.FStdout.begin(), whole.FStdout.end(), '\n'));
  ASSERT_GT(requests, 10u);

  TTempDir logs;
  std::size_t leftBehind = 0;
  for (int kill = 0; kill < KKills; ++kill) {
    TTempDir mirror;
    const std::size_t afterRequest = std::uniform_int_distribution<std::size_t>(1, requests)(random);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(random));
    const std::string log = logs.Path() + "/cli-" + std::to_string(kill) + ".log";
    bool landed = false;
    {
      TBackgroundProgram cli({PELMOR_CLI_PATH, "--mirror-root", mirror.Path(), KSource}, log);
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (LinesIn(log) < afterRequest && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50us);
      std::this_thread::sleep_for(delay);
      cli.Signal(SIGKILL);
      // A kill just after the last request may find the program already gone.
      landed = cli.Wait(5s) == -1;
    }
    const auto killed = ReadMirror(mirror.Path());
    const auto temporary = TemporaryFiles(killed).size();
    leftBehind += temporary;
    std::uint64_t lost = BytesLost({}, killed, FContents, FListed);
    EXPECT_EQ(lost, 0u) << "kill " << kill << ": a store names a revision that is not whole on disk";

    const auto repair = Cli(mirror.Path());
    EXPECT_EQ(repair.FExitCode, 0) << repair.FStderr;
    // Nothing on stderr but the summary of a crawl that ran to its end.
    const bool quiet = repair.FStderr.rfind("pelmor-cli: done: ", 0) == 0 &&
                       repair.FStderr.find('\n') == repair.FStderr.size() - 1;
    EXPECT_TRUE(quiet) << repair.FStderr;
    const bool exact = ExpectExactSite(mirror.Path());
    lost += BytesLost({}, ReadMirror(mirror.Path()), FContents, FListed);
    std::cout << "kill " << kill << (landed ? "" : " (came after the end)") << ": request " << afterRequest
              << " of " << requests << " +" << delay.count() << " us, " << killed.size() << " files on disk, "
              << temporary << " temporary\n";
    TallyFault("process", repair.FExitCode == 0 && quiet && exact, lost);
  }
  std::cout << leftBehind << " temporary files left by the kills, all removed by the next crawl\n";
}

// What a killed crawl leaves, made by hand: a partial download and a store rewrite that no
// process holds any more. The next download into their folder removes both, but not the
// temporary file of a crawl that is still running.
class LeftBehind : public TFaultSite {};

TEST_F(LeftBehind, TheNextDownloadIntoTheFolderRemovesWhatAKilledCrawlLeft) {
  ServeFirstSite();
  SaveFirstSite();
  WriteFileBytes(Local("m/:pelmor-part.K1lled"), FOld.substr(0, 1000));
  WriteFileBytes(Local("m/:pelmor-ini.K1lled"), "[rev]\n");
  const TTempFile live(Local("m/a.c"), KDownloadTempTag);
  ASSERT_TRUE(live.IsOpen());
  FServer->Serve("/m/", SecondListing());
  ServeFile("m/a.c", "1.2", BinaryBytes(5000, 2));
  EXPECT_EQ(Crawl(), std::nullopt);
  EXPECT_EQ(TemporaryFiles(ReadMirror(FMirror.Path())),
            std::vector<std::string>{"m/" + std::filesystem::path(live.Name()).filename().string()});
  EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FContents["m/a.c"]["1.2"]);
}

}  // namespace
