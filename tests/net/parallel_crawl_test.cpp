// Several connections at once: the sample site and the recordings of real servers give the
// same mirror, the same stores and the same log lines, first and second crawl, whatever the
// number of connections, with persistent connections or without.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "crawl/crawl_control.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

namespace fs = std::filesystem;

// What a crawl leaves: its log lines (the mirror root written as "<root>"), sorted, and every
// file under the mirror; a store is kept as its sorted lines, since its entries are written
// in the order the files arrive.
struct TCrawlOutcome {
  // Sorted copies of the lines, so that two outcomes can be equal although their targets were
  // finished in a different order.
  std::vector<std::string> FLog;
  // Keyed by the path relative to the mirror root, since each run has a temporary folder of its
  // own.
  std::map<std::string, std::string> FFiles;
  std::vector<std::string> FFailures;
};

// Splits at line ends, sorts and joins again with a line end after each line. "b\na" becomes
// "a\nb\n", so a missing last line end makes no difference, while repeated lines are kept.
std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const auto& line : lines) sorted += line + "\n";
  return sorted;
}

std::map<std::string, std::string> MirrorFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are passed over, so one that holds no files does not show up in the comparison.
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(entry.path());
    files[fs::relative(entry.path(), root).string()] =
        entry.path().filename() == "Pelmor.ini" ? SortedLines(bytes) : bytes;
  }
  return files;
}

// Two crawls of `source` into a fresh mirror with `connections`; the outcome of each.
std::vector<TCrawlOutcome> CrawlTwice(const std::string& source, int connections,
                                      const TTransportOptions& options = {}, bool keepAlive = false) {
  // One mirror serves both crawls: the second runs over the files and stores the first has left,
  // which is the case the second outcome is about.
  TTempDir mirror;
  TRecordingWindow window;
  TCrawlControl control(window, mirror.Path());
  control.SetConnections(connections);
  control.SetKeepAlive(keepAlive);
  control.SetTransportOptions(options);
  std::vector<TCrawlOutcome> outcomes;
  for (int crawl = 0; crawl < 2; ++crawl) {
    // The window collects the lines of both crawls; from this index on they belong to the current
    // one.
    const auto before = window.Log().size();
    control.Button1Click(source);
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
    // function has to return its outcomes.
    EXPECT_TRUE(WaitForIdle(control, std::chrono::seconds(60)));
    TCrawlOutcome outcome;
    const auto log = window.Log();
    for (auto i = before; i < log.size(); ++i) {
      std::string line = log[i];
      // The temporary folder's name differs from run to run; with "<root>" in its place the lines
      // can be compared.
      if (const auto at = line.find(mirror.Path()); at != std::string::npos) line.replace(at, mirror.Path().size(), "<root>");
      outcome.FLog.push_back(line);
    }
    std::sort(outcome.FLog.begin(), outcome.FLog.end());
    outcome.FFiles = MirrorFiles(mirror.Path());
    // Taken whole, unlike the log, so the second outcome also contains failures of the first
    // crawl.
    outcome.FFailures = window.Failures();
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

struct TSiteCase {
  const char* FName;
  const char* FFolder;  // the recording under the peers' folder; empty for the sample site
  const char* FSourcePath;
};

// googletest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const TSiteCase& site, std::ostream* out) { *out << site.FName; }

class ParallelCrawl : public testing::TestWithParam<TSiteCase> {};

TEST_P(ParallelCrawl, GivesTheMirrorAndTheLogOfOneConnection) {
  REQUIRE_PRIVATE_NETWORK();
  const TSiteCase& site = GetParam();
  // A pointer, because the mode is chosen at run time and the server must outlive the branch that
  // makes it.
  std::unique_ptr<TSampleServer> server;
  if (std::string(site.FFolder).empty()) {
    server = std::make_unique<TSampleServer>(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  } else {
    // Asked for in this branch alone, as the sample site needs no recording.
    REQUIRE_PEER_RECORDING(PeerDir(site.FFolder));
    server = std::make_unique<TSampleServer>(TSampleServer::TMode::Replay, PeerDir(site.FFolder).string());
  }
  const std::string source = std::string("http://127.0.0.2") + site.FSourcePath;
  // The yardstick for the runs below: one connection at a time, none of them kept.
  const auto one = CrawlTwice(source, 1);
  ASSERT_EQ(one[0].FFailures, std::vector<std::string>{});
  // Two empty mirrors would be equal too; more than ten files make sure there is something to
  // compare.
  ASSERT_GT(one[0].FFiles.size(), 10u);
  // Number of connections and whether they are kept. The pair {1, true} tests kept connections by
  // themselves, before they are combined with several at once.
  const std::pair<int, bool> runs[] = {{4, false}, {16, false}, {1, true}, {4, true}, {16, true}};
  for (const auto& [connections, keepAlive] : runs) {
    const auto many = CrawlTwice(source, connections, {}, keepAlive);
    for (std::size_t crawl = 0; crawl < 2; ++crawl) {
      const std::string run = std::to_string(connections) + " connections" + (keepAlive ? " kept alive" : "") +
                              ", crawl " + std::to_string(crawl + 1);
      // First crawls are compared with first and second with second, since a crawl over an
      // existing mirror need not write the same log as one into an empty folder.
      EXPECT_EQ(many[crawl].FFailures, one[crawl].FFailures) << run;
      EXPECT_EQ(many[crawl].FLog, one[crawl].FLog) << run;
      EXPECT_EQ(many[crawl].FFiles, one[crawl].FFiles) << run;
    }
  }
}

// FName also becomes part of the test name, where googletest accepts letters, digits and
// underscores, so the dots of the folder names are left out of it.
INSTANTIATE_TEST_SUITE_P(Sites, ParallelCrawl,
                         testing::Values(TSiteCase{"SampleSite", "", "/cgi-bin/viewcvs.cgi/mod/"},
                                         TSiteCase{"ViewCvs08", "viewcvs-0.8", "/cgi-bin/viewcvs.cgi/"},
                                         TSiteCase{"ViewCvs094", "viewcvs-0.9.4", "/cgi-bin/viewcvs.cgi/"},
                                         TSiteCase{"ViewVc1132", "viewvc-1.1.32/with-co", "/cgi-bin/viewvc.cgi/"},
                                         TSiteCase{"Cvsweb306", "cvsweb-3.0.6", "/cgi-bin/cvsweb/big/"}),
                         [](const auto& info) { return std::string(info.param.FName); });

// TLS sessions of several connections at once share one configuration.
TEST(ParallelCrawlOverTls, GivesTheMirrorAndTheLogOfOnePlainConnection) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir keys;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TSampleServer server(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile, "127.0.0.2");
  const std::string module = "/cgi-bin/viewcvs.cgi/mod/";
  const auto plain = CrawlTwice("http://127.0.0.2" + module, 1);
  ASSERT_EQ(plain[0].FFailures, std::vector<std::string>{});
  for (const bool keepAlive : {false, true}) {
    const auto secure = CrawlTwice("https://localhost" + module, 4, {.FCaFile = ca.CertFile()}, keepAlive);
    EXPECT_GT(door.Handshakes(), 10);
    for (std::size_t crawl = 0; crawl < 2; ++crawl) {
      EXPECT_EQ(secure[crawl].FFailures, plain[crawl].FFailures) << "crawl " << crawl + 1 << ", kept alive " << keepAlive;
      EXPECT_EQ(secure[crawl].FLog, plain[crawl].FLog) << "crawl " << crawl + 1 << ", kept alive " << keepAlive;
      EXPECT_EQ(secure[crawl].FFiles, plain[crawl].FFiles) << "crawl " << crawl + 1 << ", kept alive " << keepAlive;
    }
  }
}

}  // namespace
