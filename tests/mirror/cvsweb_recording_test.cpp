// A recorded FreeBSD-CVSweb server, replayed byte for byte: each module is mirrored from the
// download form of its files, under the listing's own path, with nothing from the Attic and
// no request the server would answer with anything but 200.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The recording's manifest: each target with the absolute path of its answer.
std::map<std::string, std::string> Manifest() {
  std::map<std::string, std::string> answers;
  std::istringstream in(ReadFileBytes(CvswebRecording() / "manifest.tsv"));
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.rfind('\t');
    if (tab != std::string::npos) answers[line.substr(0, tab)] = (CvswebRecording() / line.substr(tab + 1)).string();
  }
  return answers;
}

std::string BodyOf(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

class CvswebReplay : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_CVSWEB_RECORDING();
    FAnswers = Manifest();
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Replay, CvswebRecording().string());
  }

  // A crawl of one module's listing; checks it ends well and asks only what the server answers with 200.
  TCliCrawl Crawl(const std::string& module, const std::string& host = "127.0.0.2") {
    auto crawl = CrawlWithCli(FMirror.Path(), "http://" + host + KCvswebScript + module + "/");
    EXPECT_EQ(crawl.FExitCode, 0) << crawl.FStderr;
    for (const auto& target : crawl.FRequested) {
      const auto answer = FAnswers.find(target);
      if (answer == FAnswers.end()) {
        ADD_FAILURE() << "not a target of the recording (a 404): " << target;
        continue;
      }
      EXPECT_EQ(ReadFileBytes(answer->second).rfind("HTTP/1.1 200 ", 0), 0u) << target;
      EXPECT_EQ(target.find("Attic"), std::string::npos) << target;
    }
    return crawl;
  }

  std::map<std::string, std::string> FAnswers;
  std::unique_ptr<TSampleServer> FServer;
  TTempDir FMirror;
};

TEST_F(CvswebReplay, MirrorsEachModuleAndASecondCrawlFetchesNoFile) {
  for (const std::string module : {"mod", "big"}) {
    const auto heads = HeadsOfModule(module);
    ASSERT_EQ(heads.size(), module == "mod" ? 10u : 120u);
    const auto first = Crawl(module);
    std::set<std::string> downloads;
    for (const auto& [path, revision] : heads) downloads.insert(DownloadTarget(path, revision));
    EXPECT_EQ(DownloadsOf(first.FRequested), downloads) << module;
    EXPECT_EQ(first.FRequested.size(), downloads.size() + 4) << module;  // and four listings
    ExpectMirrored(FMirror.Path(), heads, CheckoutBytes(heads));
    EXPECT_FALSE(HasEntryNamed(FMirror.Path(), "~checkout~"));
    EXPECT_FALSE(HasEntryNamed(FMirror.Path(), "Attic"));

    const auto second = Crawl(module);
    EXPECT_EQ(DownloadsOf(second.FRequested), std::set<std::string>{}) << module;
    EXPECT_EQ(second.FCurrent, static_cast<int>(heads.size())) << module;
  }
}

// A listing that names another revision than the one mirrored: the recorded answers, the
// listing of mod/ edited to name a.c's first revision, served from a folder of our own.
TEST_F(CvswebReplay, AThirdCrawlFetchesExactlyTheFileWhoseRevisionChanged) {
  Crawl("mod");
  Crawl("mod");
  TTempDir changed;
  const std::string listing = KCvswebScript + "mod/";
  std::string page = ReadFileBytes(FAnswers.at(listing));
  const std::string before = "<a href=\"a.c?rev=1.4\" class=\"display-link\">1.4</a>";
  ASSERT_NE(page.find(before), std::string::npos);
  page.replace(page.find(before), before.size(), "<a href=\"a.c?rev=1.1\" class=\"display-link\">1.1</a>");
  WriteFileBytes(changed.Path() + "/mod-listing.http", page);
  std::string manifest;
  for (const auto& [target, file] : FAnswers)
    manifest += target + "\t" + (target == listing ? changed.Path() + "/mod-listing.http" : file) + "\n";
  WriteFileBytes(changed.Path() + "/manifest.tsv", manifest);
  FAnswers[listing] = changed.Path() + "/mod-listing.http";
  TSampleServer server(TSampleServer::TMode::Replay, changed.Path(), "127.0.0.3");

  const auto third = Crawl("mod", "127.0.0.3");
  const std::string download = KCvswebScript + "~checkout~/mod/a.c?rev=1.1";
  EXPECT_EQ(DownloadsOf(third.FRequested), std::set<std::string>{download});
  EXPECT_EQ(third.FCurrent, 9);
  auto heads = HeadsOfModule("mod");
  auto bytes = CheckoutBytes(heads);
  heads["mod/a.c"] = "1.1";
  bytes["mod/a.c"] = BodyOf(ReadFileBytes(FAnswers.at(download)));
  ASSERT_NE(bytes["mod/a.c"], CheckoutBytes(HeadsOfModule("mod"))["mod/a.c"]);
  ExpectMirrored(FMirror.Path(), heads, bytes);
}

}  // namespace
