// pelmor-cli against a real Apache that asks for HTTP Basic authentication in front of the
// sample site.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/basic_auth_front.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string KUser = "ann";
const std::string KPassword = "Opal-7-quartz";
const std::string KSource = std::string("http://") + KAuthFrontAddress + "/cgi-bin/viewcvs.cgi/mod/";

class BasicAuth : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    if (const auto missing = MissingForAuthFront(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(chmod(FWork.Path().c_str(), 0711), 0);
    FSite = std::make_unique<TSampleServer>(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
    FFront = std::make_unique<TBasicAuthFront>(FWork.Path() + "/apache", KUser, KPassword, "http://127.0.0.2");
  }

  TRunResult Crawl(const std::vector<std::string>& options, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + FWork.Path() + "/home"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {PELMOR_CLI_PATH, "--mirror-root", FMirror});
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(KSource);
    return RunProgram(argv);
  }

  TTempDir FWork;
  const std::string FMirror = FWork.Path() + "/mirror";
  std::unique_ptr<TSampleServer> FSite;
  std::unique_ptr<TBasicAuthFront> FFront;
};

TEST_F(BasicAuth, WithoutCredentialsTheCrawlEndsWithTheStatusLine) {
  const auto run = Crawl({});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_NE(run.FStderr.find("pelmor-cli: HTTP/1.1 401 Unauthorized\n"), std::string::npos) << run.FStderr;
  for (const auto& line : FFront->Requests()) std::cerr << line << "\n";
}

}  // namespace
