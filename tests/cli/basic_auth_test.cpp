// pelmor-cli against a real Apache that asks for HTTP Basic authentication (mod_auth_basic,
// a password file made by htpasswd) in front of the sample site: the whole mirror with the
// login from each place it can come from, over https and, when allowed, plain http; a clear
// failure with a wrong one or none; and the password in no output and no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "http/basic_auth.h"
#include "tests/support/basic_auth_front.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string KUser = "ann";
const std::string KPassword = "Opal-7-quartz";
const std::string KPath = "/cgi-bin/viewcvs.cgi/mod/";
const std::string KHttps = std::string("https://") + KAuthFrontAddress + KPath;
const std::string KHttp = std::string("http://") + KAuthFrontAddress + KPath;

class BehindBasicAuth : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    if (const auto missing = MissingForAuthFront(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(chmod(FWork.Path().c_str(), 0711), 0);
    for (const char* folder : {"keys", "secrets", "home"}) fs::create_directories(FWork.Path() + "/" + folder);
    FCa = std::make_unique<TTestCa>(FWork.Path() + "/keys", "Pelmor Test Authority");
    FSite = std::make_unique<TSampleServer>(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
    FFront = std::make_unique<TBasicAuthFront>(FWork.Path() + "/apache", KUser, KPassword, "http://127.0.0.2",
                                               FCa->Issue("front", {std::string("IP:") + KAuthFrontAddress}));
  }

  // A file of the test's own holding a secret, kept apart from what the greps look at.
  std::string Secret(const std::string& name, const std::string& text) {
    const std::string path = FWork.Path() + "/secrets/" + name;
    WriteFileBytes(path, text);
    return path;
  }

  // pelmor-cli's command line for a crawl of `source` into `mirror`, with a home of the
  // test's own (no netrc unless NETRC names one) and the test authority trusted.
  std::vector<std::string> Command(const std::string& mirror, const std::string& source,
                                   const std::vector<std::string>& options, const std::string& netrc = "") {
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + FWork.Path() + "/home", "NETRC=" + netrc,
                                     PELMOR_CLI_PATH, "--mirror-root", FWork.Path() + "/" + mirror,
                                     "--ca-file", FCa->CertFile()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(source);
    return argv;
  }

  // Nothing the crawls wrote, and nothing they said, holds the password, plain or as the
  // Authorization value carries it.
  void ExpectThePasswordNowhere(const std::string& said) {
    const std::string carried = Base64Of(KUser + ":" + KPassword);
    for (const std::string& secret : {KPassword, carried}) {
      EXPECT_EQ(said.find(secret), std::string::npos) << said;
      for (const auto& entry : fs::recursive_directory_iterator(FWork.Path())) {
        if (entry.path().string().starts_with(FWork.Path() + "/secrets/") || !entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFileBytes(entry.path()).find(secret), std::string::npos) << entry.path();
      }
    }
  }

  TTempDir FWork;
  std::unique_ptr<TTestCa> FCa;
  std::unique_ptr<TSampleServer> FSite;
  std::unique_ptr<TBasicAuthFront> FFront;
};

TEST_F(BehindBasicAuth, TheWholeMirrorWithTheLoginFromEachPlaceItComesFrom) {
  // What a crawl of the site itself, with no Apache and no login, mirrors.
  const auto direct = RunProgram(Command("direct", "http://127.0.0.2" + KPath, {}));
  ASSERT_EQ(direct.FExitCode, 0) << direct.FStderr;
  const auto expected = TreeOf(FWork.Path() + "/direct");
  ASSERT_GE(expected.size(), 12u);

  const std::string netrc = Secret("netrc", "machine other.example login bob password b0b\nmachine " +
                                                std::string(KAuthFrontAddress) + "\n  login " + KUser +
                                                " password \"" + KPassword + "\"\n");
  const std::string passwordFile = Secret("password", KPassword + "\n");
  const struct {
    const char* FWhat;
    std::vector<std::string> FArgv;
    bool FOnTerminal = false;
  } cases[] = {
      {"netrc", Command("netrc", KHttps, {}, netrc)},
      {"password file", Command("password-file", KHttps, {"--user", KUser, "--password-file", passwordFile})},
      {"terminal", Command("terminal", KHttps, {"--user", KUser}), true},
      {"plain http, allowed", Command("plain", KHttp, {"--allow-plain-password"}, netrc)},
      {"netrc, four kept connections", Command("kept", KHttps, {"--connections", "4", "--keep-alive"}, netrc)},
  };
  std::string said;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FWhat);
    const std::size_t logged = FFront->Requests().size();
    if (c.FOnTerminal) {
      const auto [shown, exitCode] = RunAnsweringOnATerminal(c.FArgv, "Password for " + KUser + ": ", KPassword + "\n");
      EXPECT_EQ(exitCode, 0) << shown;
      said += shown;
    } else {
      const auto run = RunProgram(c.FArgv);
      EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
      said += run.FStdout + run.FStderr;
    }
    EXPECT_EQ(TreeOf(c.FArgv[5]), expected);
    // The first request goes without the login and is answered 401; it and every later one
    // carry it.
    const auto requests = FFront->Requests();
    ASSERT_GT(requests.size(), logged + 2);
    EXPECT_TRUE(requests[logged].starts_with("- GET " + KPath + " HTTP/1.")) << requests[logged];
    EXPECT_TRUE(requests[logged].ends_with(" 401")) << requests[logged];
    for (std::size_t i = logged + 1; i < requests.size(); ++i) {
      EXPECT_TRUE(requests[i].starts_with(KUser + " GET ")) << requests[i];
      EXPECT_TRUE(requests[i].ends_with(" 200")) << requests[i];
    }
  }
  ExpectThePasswordNowhere(said);
}

TEST_F(BehindBasicAuth, AWrongLoginOrNoneEndsTheCrawlWithTheStatusLineAndWhy) {
  const std::string wrong = Secret("wrong", "Opal-8-quartz\n");
  const std::string right = Secret("right", KPassword);
  const struct {
    const char* FWhat;
    std::vector<std::string> FArgv;
    const char* FHintPart;
    std::vector<std::string> FRequests;
  } cases[] = {
      {"wrong password", Command("wrong", KHttps, {"--user", KUser, "--password-file", wrong}),
       "refused the user name and password",
       {"- GET " + KPath + " HTTP/1.0 401", KUser + " GET " + KPath + " HTTP/1.0 401"}},
      {"no login", Command("none", KHttps, {}), "--user NAME", {"- GET " + KPath + " HTTP/1.0 401"}},
      {"plain http without leave", Command("plain", KHttp, {"--user", KUser, "--password-file", right}),
       "readable by anyone on the way", {"- GET " + KPath + " HTTP/1.0 401"}},
  };
  std::string said;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FWhat);
    const std::size_t logged = FFront->Requests().size();
    const auto run = RunProgram(c.FArgv);
    said += run.FStdout + run.FStderr;
    EXPECT_EQ(run.FExitCode, 1);
    EXPECT_NE(run.FStderr.find("pelmor-cli: HTTP/1.1 401 Unauthorized\npelmor-cli: "), std::string::npos)
        << run.FStderr;
    EXPECT_NE(run.FStderr.find(c.FHintPart), std::string::npos) << run.FStderr;
    const auto requests = FFront->Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(logged), requests.end()),
              c.FRequests);
  }
  ExpectThePasswordNowhere(said);
}

TEST_F(BehindBasicAuth, APromptWithoutATerminalEndsBeforeAnyRequest) {
  const auto run = RunProgram({"/usr/bin/setsid", "-w", "/usr/bin/env", PELMOR_CLI_PATH, "--mirror-root",
                               FWork.Path() + "/mirror", "--user", KUser, KHttps});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStderr, "pelmor-cli: no terminal to ask the password on: give it with --password-file FILE\n");
  EXPECT_TRUE(FFront->Requests().empty());
}

}  // namespace
