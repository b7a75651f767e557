// A real FreeBSD-CVSweb server under Apache, started by ../shared/live/serve.sh in this test's
// private network: both modules mirrored byte for byte under the listing's path, a second
// crawl fetching no file, and after a real commit a third fetching that file alone; and the
// same mirror over http and https with eight persistent connections, which Apache reuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path KServe = SharedDir() / "live" / "serve.sh";

// Root of the machine, not of a user namespace (where Apache could not drop to www-data).
bool IsMachineRoot() {
  std::istringstream map(ReadFileBytes("/proc/self/uid_map"));
  std::uint64_t inside = 1, outside = 1, count = 0;
  map >> inside >> outside >> count;
  return geteuid() == 0 && inside == 0 && outside == 0 && count == 4294967295u;
}

// Why the live server cannot run here, or nothing.
std::string MissingForLiveServer() {
  if (!IsMachineRoot()) return "the live server needs root (Apache binds port 80 and drops to www-data)";
  if (!fs::exists(KServe)) return KServe.string() + " is absent (../shared is absent in this checkout)";
  // curl: the server script asks with it whether the viewer answers yet.
  for (const char* path : {"/usr/sbin/apache2", "/usr/lib/cgi-bin/cvsweb", "/usr/bin/cvs", "/usr/bin/rlog", "/usr/bin/curl"})
    if (!fs::exists(path)) return std::string(path) + " is not installed (apt-get install apache2 cvsweb cvs rcs curl)";
  return {};
}

// The server of one state folder, brought down when the test ends however it ends.
class TLiveServer {
public:
  explicit TLiveServer(const std::string& state, const std::vector<std::string>& options = {}) : FState(state) {
    std::vector<std::string> command = {"/bin/bash", KServe.string(), "up", FState, "cvsweb-3.0.6"};
    command.insert(command.end(), options.begin(), options.end());
    FUp = RunProgram(command, 110s);
  }
  ~TLiveServer() { RunProgram({"/bin/bash", KServe.string(), "down", FState}, 30s); }
  TLiveServer(const TLiveServer&) = delete;
  TLiveServer& operator=(const TLiveServer&) = delete;

  const TRunResult& Up() const { return FUp; }

private:
  std::string FState;
  TRunResult FUp;
};

// The status of every request in Apache's access log (the field after the request line).
std::vector<std::string> LoggedStatuses(const std::string& state) {
  std::vector<std::string> statuses;
  std::istringstream in(ReadFileBytes(state + "/apache/log/access.log"));
  for (std::string line; std::getline(in, line);) {
    const auto request = line.find("\" ");
    statuses.push_back(request == std::string::npos ? line : line.substr(request + 2, 3));
  }
  return statuses;
}

// For each request of Apache's access log from line `from` on, its %k: how many requests
// its connection had carried before it (awk's field 12).
std::vector<int> EarlierRequestsOnTheConnection(const std::string& state, std::size_t from) {
  std::vector<int> counts;
  std::istringstream in(ReadFileBytes(state + "/apache/log/access.log"));
  std::size_t index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 12 && fields >> field; ++i) {
    }
    if (index >= from) counts.push_back(std::atoi(field.c_str()));
  }
  return counts;
}

TEST(CvswebLive, MirrorsBothModulesAndThenOnlyWhatWasCommitted) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_CVSWEB_RECORDING();
  if (const auto missing = MissingForLiveServer(); !missing.empty()) GTEST_SKIP() << missing;
  TTempDir work;
  // Apache's children run as www-data and must reach the state folder.
  ASSERT_EQ(chmod(work.Path().c_str(), 0711), 0);
  const std::string state = work.Path() + "/state";
  fs::create_directory(state);
  TLiveServer server(state);
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr;
  ASSERT_EQ(server.Up().FStdout, "http://127.0.0.1" + KCvswebScript + "\n");

  const std::string mirror = work.Path() + "/mirror";
  const std::string source = "http://127.0.0.1" + KCvswebScript;
  for (const std::string module : {"mod", "big"}) {
    const auto heads = HeadsOfModule(module);
    const auto first = CrawlWithCli(mirror, source + module + "/");
    EXPECT_EQ(first.FExitCode, 0) << first.FStderr;
    std::set<std::string> downloads;
    for (const auto& [path, revision] : heads) downloads.insert(DownloadTarget(path, revision));
    EXPECT_EQ(DownloadsOf(first.FRequested), downloads) << module;
    for (const auto& target : first.FRequested) EXPECT_EQ(target.find("Attic"), std::string::npos) << target;
    ExpectMirrored(mirror, heads, CheckoutBytes(heads));
    const auto second = CrawlWithCli(mirror, source + module + "/");
    EXPECT_EQ(second.FExitCode, 0) << second.FStderr;
    EXPECT_EQ(DownloadsOf(second.FRequested), std::set<std::string>{}) << module;
    EXPECT_EQ(second.FCurrent, static_cast<int>(heads.size())) << module;
  }

  // A new revision of one file, committed to the served repository.
  const std::string added = "/* a fifth revision */\n";
  const auto commit = RunProgram(
      {"/bin/sh", "-c",
       "umask 022 && cd \"$1\" && cvs -Q -d \"$2\" checkout -d co mod && printf '%s' \"$3\" >> co/a.c && "
       "cvs -Q -d \"$2\" commit -m 'a.c change number 5' co/a.c",
       "sh", work.Path(), state + "/repo", added},
      60s);
  ASSERT_EQ(commit.FExitCode, 0) << commit.FStderr;
  const auto third = CrawlWithCli(mirror, source + "mod/");
  EXPECT_EQ(third.FExitCode, 0) << third.FStderr;
  EXPECT_EQ(DownloadsOf(third.FRequested), std::set<std::string>{KCvswebScript + "~checkout~/mod/a.c?rev=1.5"});
  auto heads = HeadsOfModule("mod");
  auto bytes = CheckoutBytes(heads);
  heads["mod/a.c"] = "1.5";
  bytes["mod/a.c"] += added;
  ExpectMirrored(mirror, heads, bytes);

  for (const auto& status : LoggedStatuses(state)) EXPECT_EQ(status, "200");
}

TEST(CvswebLive, EightKeptConnectionsMirrorEveryFileOverHttpAndHttps) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_CVSWEB_RECORDING();
  if (const auto missing = MissingForLiveServer(); !missing.empty()) GTEST_SKIP() << missing;
  TTempDir work;
  ASSERT_EQ(chmod(work.Path().c_str(), 0711), 0);
  const std::string state = work.Path() + "/state";
  fs::create_directory(state);
  const std::string keys = work.Path() + "/keys";
  fs::create_directory(keys);
  TTestCa ca(keys, "Pelmor Test Authority");
  const auto certificate = ca.Issue("live", {"DNS:localhost", "IP:127.0.0.1"});
  TLiveServer server(state, {"--tls", certificate.FCertFile, certificate.FKeyFile});
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr;
  ASSERT_EQ(server.Up().FStdout, "http://127.0.0.1" + KCvswebScript + "\nhttps://127.0.0.1" + KCvswebScript + "\n");

  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const std::size_t logged = LoggedStatuses(state).size();
    const std::string mirror = work.Path() + "/mirror-" + scheme;
    const std::vector<std::string> options = {"--connections", "8", "--keep-alive", "--ca-file", ca.CertFile()};
    for (const std::string module : {"mod", "big"}) {
      const std::string source = scheme + "://127.0.0.1" + KCvswebScript + module + "/";
      const auto heads = HeadsOfModule(module);
      const auto first = CrawlWithCli(mirror, source, options);
      EXPECT_EQ(first.FExitCode, 0) << first.FStderr;
      std::set<std::string> downloads;
      for (const auto& [path, revision] : heads) downloads.insert(DownloadTarget(path, revision));
      EXPECT_EQ(DownloadsOf(first.FRequested), downloads) << module;
      ExpectMirrored(mirror, heads, CheckoutBytes(heads));
      const auto second = CrawlWithCli(mirror, source, options);
      EXPECT_EQ(second.FExitCode, 0) << second.FStderr;
      EXPECT_EQ(DownloadsOf(second.FRequested), std::set<std::string>{}) << module;
      EXPECT_EQ(second.FCurrent, static_cast<int>(heads.size())) << module;
    }
    const auto earlier = EarlierRequestsOnTheConnection(state, logged);
    ASSERT_FALSE(earlier.empty());
    EXPECT_GT(*std::max_element(earlier.begin(), earlier.end()), 0) << "no connection carried a second request";
  }
  for (const auto& status : LoggedStatuses(state)) EXPECT_EQ(status, "200");
}

}  // namespace
