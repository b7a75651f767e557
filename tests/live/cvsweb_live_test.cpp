// A real FreeBSD-CVSweb server under Apache, started by ../shared/live/serve.sh in this test's
// private network: both modules mirrored byte for byte under the listing's path, a second
// crawl fetching no file, and after a real commit a third fetching that file alone; the
// same mirror over http and https with eight persistent connections, which Apache reuses;
// and a tag and a branch of a repository that has them, each in a folder of its own, under
// FreeBSD-CVSweb and under ViewVC (which needs a Python 2.7; without one that test skips).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/utf8_text.h"
#include "tests/support/basic_auth_front.h"
#include "tests/support/child_process.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/private_network.h"
#include "tests/support/squid_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path KServe = SharedDir() / "live" / "serve.sh";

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
  // `environment`: NAME=VALUE settings for serve.sh (a repository of another make-repo.sh).
  explicit TLiveServer(const std::string& state, const std::vector<std::string>& options = {},
                       const std::vector<std::string>& environment = {}, const std::string& viewer = "cvsweb-3.0.6")
      : FState(state) {
    std::vector<std::string> command = {"/usr/bin/env"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {"/bin/bash", KServe.string(), "up", FState, viewer});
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

// A fresh folder for the server's state that Apache's children (www-data) can reach, once
// the live server can run here.
class CvswebLive : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_CVSWEB_RECORDING();
    if (const auto missing = MissingForLiveServer(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(chmod(FWork.Path().c_str(), 0711), 0);
    fs::create_directory(FState);
  }

  TTempDir FWork;
  const std::string FState = FWork.Path() + "/state";
};

TEST_F(CvswebLive, MirrorsBothModulesAndThenOnlyWhatWasCommitted) {
  const TTempDir& work = FWork;
  const std::string& state = FState;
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

TEST_F(CvswebLive, EightKeptConnectionsMirrorEveryFileOverHttpAndHttps) {
  const TTempDir& work = FWork;
  const std::string& state = FState;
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

// The same through a real proxy (squid), which alone knows the server's name: plain requests
// in absolute form over connections it keeps, https through tunnels that TLS with Apache runs
// inside, each tunnel carrying many requests.
TEST_F(CvswebLive, EightKeptConnectionsThroughAProxyMirrorEveryFileOverHttpAndHttps) {
  REQUIRE_SQUID();
  const std::string keys = FWork.Path() + "/keys";
  fs::create_directory(keys);
  TTestCa ca(keys, "Pelmor Test Authority");
  const auto certificate = ca.Issue("live", {"DNS:origin.test"});
  TLiveServer server(FState, {"--tls", certificate.FCertFile, certificate.FKeyFile});
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr;
  TSquidProxy proxy(FWork.Path() + "/squid", TSquidProxy::TAccess::Open, {"127.0.0.1 origin.test"});

  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const std::size_t logged = LoggedStatuses(FState).size();
    const std::size_t proxied = proxy.AccessLog().size();
    const std::string mirror = FWork.Path() + "/mirror-" + scheme;
    const std::vector<std::string> options = {"--connections", "8", "--keep-alive", "--ca-file", ca.CertFile(),
                                              "--proxy", proxy.Url()};
    const std::string source = scheme + "://origin.test" + KCvswebScript + "mod/";
    const auto heads = HeadsOfModule("mod");
    const auto crawl = CrawlWithCli(mirror, source, options);
    EXPECT_EQ(crawl.FExitCode, 0) << crawl.FStderr;
    std::set<std::string> downloads;
    for (const auto& [path, revision] : heads) downloads.insert(DownloadTarget(path, revision));
    EXPECT_EQ(DownloadsOf(crawl.FRequested), downloads);
    ExpectMirrored(mirror, heads, CheckoutBytes(heads));
    // Every request reached Apache, and at least one connection carried several.
    EXPECT_EQ(LoggedStatuses(FState).size() - logged, crawl.FRequested.size());
    const auto earlier = EarlierRequestsOnTheConnection(FState, logged);
    ASSERT_FALSE(earlier.empty());
    EXPECT_GT(*std::max_element(earlier.begin(), earlier.end()), 0);
    // squid logs a tunnel once it is closed, which may be just after the crawl has ended.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (proxy.AccessLog().size() == proxied && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    const auto lines = proxy.AccessLog();
    ASSERT_GT(lines.size(), proxied);
    const std::vector<std::string> ours(lines.begin() + static_cast<std::ptrdiff_t>(proxied), lines.end());
    if (scheme == "http") {
      EXPECT_EQ(ours.size(), crawl.FRequested.size());
      for (const std::string& line : ours) EXPECT_NE(line.find(" GET http://origin.test/"), std::string::npos) << line;
    } else {
      // No more tunnels than connections could have needed, and fewer than requests.
      EXPECT_LT(ours.size(), crawl.FRequested.size());
      for (const std::string& line : ours) EXPECT_NE(line.find(" CONNECT origin.test:443 200"), std::string::npos) << line;
    }
  }
}

// serve.sh's settings for the repository of make-branch-repo.sh: module mod tagged REL_1 as
// recorded, then a branch B1 (a.c changed, README removed, a file added) and a trunk change
// to the Makefile after both.
std::vector<std::string> BranchRepository() {
  const fs::path makeRepo = fs::path(PELMOR_SOURCE_DIR) / "tests" / "live" / "make-branch-repo.sh";
  return {"LIVE_MAKE_REPO=" + makeRepo.string(),
          "PELMOR_BASE_MAKE_REPO=" + (SharedDir() / "peers" / "viewvc-1.1.32" / "make-repo.sh").string()};
}

TEST_F(CvswebLive, ATagAndABranchAreMirroredApartFromTheTrunk) {
  const TTempDir& work = FWork;
  const std::string& state = FState;
  TLiveServer server(state, {}, BranchRepository());
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr << ReadFileBytes(state + "/make-repo.log");
  const std::string mirror = work.Path() + "/mirror";
  const std::string source = "http://127.0.0.1" + KCvswebScript + "mod/";
  const auto heads = HeadsOfModule("mod");
  const auto bytes = CheckoutBytes(heads);

  // The tag: the files as recorded, the Makefile before its trunk change.
  const std::string tagged = mirror + "/127.0.0.1/tag:REL_1";
  const auto tag = CrawlWithCli(mirror, source, {"--tag", "REL_1"});
  EXPECT_EQ(tag.FExitCode, 0) << tag.FStderr;
  EXPECT_EQ(DownloadsOf(tag.FRequested).size(), heads.size());
  ExpectMirrored(tagged, heads, bytes);
  const auto again = CrawlWithCli(mirror, source, {"--tag", "REL_1"});
  EXPECT_EQ(again.FExitCode, 0) << again.FStderr;
  EXPECT_EQ(DownloadsOf(again.FRequested), std::set<std::string>{});

  // The branch: its own a.c, and the file it added, which the repository keeps in the Attic;
  // README, removed on it, answers 404 and is told apart by its log page, without failing.
  const std::string branched = mirror + "/127.0.0.1/tag:B1";
  const auto branch = CrawlWithCli(mirror, source, {"--tag", "B1"});
  EXPECT_EQ(branch.FExitCode, 0) << branch.FStderr;
  auto branchHeads = heads;
  auto branchBytes = bytes;
  branchHeads.erase("mod/README");
  branchHeads["mod/a.c"] = "1.4.2.1";
  branchBytes["mod/a.c"] = "/* a.c on branch B1 */\n";
  branchHeads["mod/branch-only.txt"] = "1.1.2.1";
  branchBytes["mod/branch-only.txt"] = "only on branch B1\n";
  ExpectMirrored(branched, branchHeads, branchBytes);
  EXPECT_FALSE(fs::exists(branched + KCvswebScript + "mod/README"));
  EXPECT_NE(branch.FStderr.find(", 0 failed,"), std::string::npos) << branch.FStderr;
  EXPECT_FALSE(fs::exists(mirror + "/127.0.0.1/tag:B1" + KCvswebScript + "mod/Attic"));
  EXPECT_FALSE(fs::exists(tagged + KCvswebScript + "mod/branch-only.txt"));

  // The trunk, as always under the listing's own path, has the Makefile's last change.
  const auto trunk = CrawlWithCli(mirror, source);
  EXPECT_EQ(trunk.FExitCode, 0) << trunk.FStderr;
  EXPECT_EQ(ReadFileBytes(mirror + KCvswebScript + "mod/Makefile"), "# Makefile rev 13, after REL_1\n");
  EXPECT_EQ(ReadFileBytes(tagged + KCvswebScript + "mod/Makefile"), bytes.at("mod/Makefile"));
  EXPECT_EQ(ReadFileBytes(branched + KCvswebScript + "mod/Makefile"), bytes.at("mod/Makefile"));

  // Every request answered 200 but the removed file's download.
  const auto statuses = LoggedStatuses(state);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "404"), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "200"), static_cast<long>(statuses.size()) - 1);
}

// ViewVC lists a branch by its own parameter, which its links carry, with the files the branch
// added and without those it removed; the revision link gives the branch's bytes.
using ViewVcLive = CvswebLive;
TEST_F(ViewVcLive, ATagAndABranchAreMirroredApartFromTheTrunk) {
  TLiveServer server(FState, {}, BranchRepository(), "viewvc-1.1.32");
  if (server.Up().FStderr.find("no Python 2.7 found") != std::string::npos) GTEST_SKIP() << server.Up().FStderr;
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr << ReadFileBytes(FState + "/make-repo.log");
  const std::string script = "/cgi-bin/viewvc.cgi/";
  const std::string mirror = FWork.Path() + "/mirror";
  const std::string source = "http://127.0.0.1" + script + "mod/";
  // What each crawl must leave in its folder: path from the module to bytes.
  const auto heads = HeadsOfModule("mod");
  auto tagged = CheckoutBytes(heads);
  auto branched = tagged;
  branched.erase("mod/README");
  branched["mod/a.c"] = "/* a.c on branch B1 */\n";
  branched["mod/branch-only.txt"] = "only on branch B1\n";
  const std::pair<const char*, const std::map<std::string, std::string>*> cases[] = {{"REL_1", &tagged},
                                                                                       {"B1", &branched}};
  for (const auto& [tag, expected] : cases) {
    SCOPED_TRACE(tag);
    const auto crawl = CrawlWithCli(mirror, source, {"--tag", tag});
    EXPECT_EQ(crawl.FExitCode, 0) << crawl.FStderr;
    const std::string folder = mirror + "/127.0.0.1/tag:" + tag + script;
    std::set<std::string> names;
    for (const auto& [path, bytes] : *expected) {
      names.insert(Utf8TextOf(path));
      EXPECT_EQ(ReadFileBytes(folder + Utf8TextOf(path)), bytes) << path;
    }
    EXPECT_EQ(FilesUnder(folder), names);
    const auto again = CrawlWithCli(mirror, source, {"--tag", tag});
    EXPECT_EQ(again.FExitCode, 0) << again.FStderr;
    EXPECT_EQ(again.FCurrent, static_cast<int>(expected->size()));
  }
  const auto trunk = CrawlWithCli(mirror, source);
  EXPECT_EQ(trunk.FExitCode, 0) << trunk.FStderr;
  EXPECT_EQ(ReadFileBytes(mirror + script + "mod/Makefile"), "# Makefile rev 13, after REL_1\n");
  for (const auto& status : LoggedStatuses(FState)) EXPECT_EQ(status, "200");
}

// Apache with Basic authentication (its own configuration, tests/support/basic_auth_front)
// in front of the live viewer, over TLS: the whole module with the password from the netrc
// file, from the terminal's prompt (answered through a pseudo-terminal) and from a password
// file; a wrong one ending the crawl with the status line; and the password in no output
// and no file the crawls wrote.
TEST_F(CvswebLive, BehindAPasswordTheWholeModuleIsMirroredWithTheRightOneOnly) {
  if (const auto missing = MissingForAuthFront(); !missing.empty()) GTEST_SKIP() << missing;
  TLiveServer server(FState);
  ASSERT_EQ(server.Up().FExitCode, 0) << server.Up().FStderr;
  const std::string keys = FWork.Path() + "/keys";
  fs::create_directory(keys);
  TTestCa ca(keys, "Pelmor Test Authority");
  const std::string password = "Topaz-5-marble";
  const TBasicAuthFront front(FWork.Path() + "/front", "ann", password, "http://127.0.0.1",
                              ca.Issue("front", {std::string("IP:") + KAuthFrontAddress}));
  const std::string source = std::string("https://") + KAuthFrontAddress + KCvswebScript + "mod/";
  const auto secret = [&](const std::string& name, const std::string& text) {
    WriteFileBytes(FWork.Path() + "/secrets/" + name, text);
    return FWork.Path() + "/secrets/" + name;
  };
  // pelmor-cli with no netrc but the one named, into a mirror of its own.
  const auto command = [&](const std::string& mirror, const std::vector<std::string>& options,
                           const std::string& netrc = "") {
    std::vector<std::string> argv = {"/usr/bin/env", "NETRC=" + netrc, "HOME=" + FWork.Path(), PELMOR_CLI_PATH,
                                     "--mirror-root", FWork.Path() + "/" + mirror, "--ca-file", ca.CertFile()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(source);
    return argv;
  };

  const auto wrong = RunProgram(command("wrong", {"--user", "ann", "--password-file", secret("wrong", "Topaz-6\n")}), 100s);
  EXPECT_EQ(wrong.FExitCode, 1);
  EXPECT_NE(wrong.FStderr.find("pelmor-cli: HTTP/1.1 401 Unauthorized\n"), std::string::npos) << wrong.FStderr;

  const auto heads = HeadsOfModule("mod");
  const auto bytes = CheckoutBytes(heads);
  std::string said;
  const auto netrc = RunProgram(
      command("netrc", {}, secret("netrc", std::string("machine ") + KAuthFrontAddress + " login ann password " + password)),
      100s);
  EXPECT_EQ(netrc.FExitCode, 0) << netrc.FStderr;
  said += netrc.FStdout + netrc.FStderr;
  const auto file = RunProgram(command("file", {"--user", "ann", "--password-file", secret("password", password)}), 100s);
  EXPECT_EQ(file.FExitCode, 0) << file.FStderr;
  said += file.FStdout + file.FStderr;
  const auto [shown, typed] = RunAnsweringOnATerminal(command("typed", {"--user", "ann"}), "Password for ann: ",
                                                      password + "\n", 100s);
  EXPECT_EQ(typed, 0) << shown;
  said += shown;
  for (const std::string mirror : {"netrc", "file", "typed"}) {
    SCOPED_TRACE(mirror);
    ExpectMirrored(FWork.Path() + "/" + mirror, heads, bytes);
  }
  EXPECT_EQ(said.find(password), std::string::npos) << said;
  for (const auto& entry : fs::recursive_directory_iterator(FWork.Path())) {
    if (!entry.is_regular_file() || entry.path().string().starts_with(FWork.Path() + "/secrets/")) continue;
    EXPECT_EQ(ReadFileBytes(entry.path()).find(password), std::string::npos) << entry.path();
  }
  // The first request of each crawl went without the login and was answered 401; every
  // other one carried it.
  std::size_t asked = 0;
  for (const auto& line : front.Requests()) {
    if (line.starts_with("- ")) {
      ++asked;
    } else {
      EXPECT_TRUE(line.starts_with("ann ")) << line;
    }
  }
  EXPECT_EQ(asked, 4u);
}

}  // namespace
