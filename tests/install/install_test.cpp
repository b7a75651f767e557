// Pelmor installed as a user gets it: `cmake --install` into a prefix that nobody can write
// (a read-only mount, which stops root too), then the installed pelmor-cli run on the sample
// site, its mirror going to the user's data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/mounts.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Undoes a read-only mount however the test ends, so the temporary folder can go.
struct TUnmountAtEnd {
  std::string FFolder;
  ~TUnmountAtEnd() { Unmount(FFolder); }
};

TEST(Install, TheInstalledProgramMirrorsIntoTheUserDataFolder) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir top;
  const std::string prefix = top.Path() + "/usr";
  const auto install = RunProgram({PELMOR_CMAKE, "--install", PELMOR_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.FExitCode, 0) << install.FStdout << install.FStderr;
  std::vector<std::string> installed = {"bin/pelmor-cli", "share/man/man1/pelmor-cli.1.gz",
                                        "share/doc/pelmor-cli/README.md", "share/doc/pelmor-cli/copyright"};
#ifdef PELMOR_WINDOW_PATH
  for (const char* file : {"bin/pelmor", "share/man/man1/pelmor.1.gz", "share/applications/pelmor.desktop",
                           "share/icons/hicolor/scalable/apps/pelmor.svg", "share/doc/pelmor/copyright"})
    installed.push_back(file);
#endif
  for (const std::string& file : installed) EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;

  if (const std::string problem = MountReadOnly(prefix); !problem.empty())
    GTEST_SKIP() << "cannot make the prefix read-only here: " << problem;
  const TUnmountAtEnd unmount{prefix};
  TSampleServer server(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  const std::string data = top.Path() + "/data";
  const std::vector<std::string> crawl = {"/usr/bin/env", "XDG_DATA_HOME=" + data, prefix + "/bin/pelmor-cli",
                                          "http://127.0.0.2/cgi-bin/viewcvs.cgi/mod/"};
  const auto first = RunProgram(crawl);
  EXPECT_EQ(first.FExitCode, 0) << first.FStderr;
  const std::string mirror = data + "/pelmor";
  EXPECT_EQ(first.FStdout.rfind("== mirror folder " + mirror + "\n>> /cgi-bin/viewcvs.cgi/mod/\n", 0), 0u)
      << first.FStdout;
  const std::string mod = mirror + "/cgi-bin/viewcvs.cgi/mod";
  EXPECT_EQ(ReadFileBytes(mod + "/src/main.c"), ReadFileBytes(std::string(PELMOR_SAMPLE_REPO) + "/mod/src/main.c"));
  EXPECT_TRUE(fs::is_regular_file(mod + "/src/Pelmor.ini"));

  // The next run finds everything current in the same folder.
  const auto second = RunProgram(crawl);
  EXPECT_EQ(second.FExitCode, 0) << second.FStderr;
  EXPECT_NE(second.FStdout.find("-- " + mod + "/src/main.c\n"), std::string::npos) << second.FStdout;
}

}  // namespace
