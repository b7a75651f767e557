// Scripts that serve several repositories and choose one in the query, replayed from
// recordings of real servers: every repository crawled from the address a user copies, into
// one mirror folder, each byte for byte in a folder of its own and nothing of one in another's.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/utf8_text.h"
#include "tests/support/child_process.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/private_network.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One repository of a recording: the source a user copies, the module of the recording's
// checkout it lists, and where its files go under the mirror folder.
struct TRoot {
  const char* FSource;
  const char* FModule;
  const char* FFolder;
};

struct TRecording {
  const char* FName;
  std::vector<TRoot> FRoots;
  // The same listing with a query that only sorts it, and the root it lists.
  const char* FSortedSource;
  std::size_t FSortedRoot;
};

const TRecording KRecordings[] = {
    {"viewvc-1.1.32-roots-in-query",
     {{"/cgi-bin/viewvc.cgi/?root=mod", "mod", "127.0.0.2/root:mod/cgi-bin/viewvc.cgi"},
      {"/cgi-bin/viewvc.cgi/?root=big", "big", "127.0.0.2/root:big/cgi-bin/viewvc.cgi"},
      // The default repository, asked without a root: where the script's own path leads.
      {"/cgi-bin/viewvc.cgi/", "big", "cgi-bin/viewvc.cgi"}},
     "/cgi-bin/viewvc.cgi/?sortby=date&root=mod", 0},
    {"cvsweb-3.0.6-two-cvsroots",
     {{"/cgi-bin/cvsweb/mod/", "mod", "cgi-bin/cvsweb/mod"},
      {"/cgi-bin/cvsweb/big/?cvsroot=big", "big", "127.0.0.2/root:big/cgi-bin/cvsweb/big"}},
     "/cgi-bin/cvsweb/big/?sortby=rev;cvsroot=big", 1},
};

bool IsFileTarget(const std::string& target) {
  return target.find("?rev=") != std::string::npos || target.find("?revision=") != std::string::npos ||
         target.find("&revision=") != std::string::npos;
}

class RootsInQuery : public testing::TestWithParam<TRecording> {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FDir = PeerDir(GetParam().FName);
    REQUIRE_PEER_RECORDING(FDir);
    for (const auto& row : ReadTsv(FDir / "manifest.tsv"))
      if (row.size() == 2) FAnswers[row[0]] = ReadFileBytes(FDir / row[1]);
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Replay, FDir.string());
  }

  // A crawl that ends well and asks only what the server answers with 200, or with a
  // redirect that the next request follows.
  TCliCrawl Crawl(const std::string& source) {
    auto crawl = CrawlWithCli(FMirror.Path(), "http://127.0.0.2" + source);
    EXPECT_EQ(crawl.FExitCode, 0) << source << "\n" << crawl.FStderr;
    for (std::size_t i = 0; i < crawl.FRequested.size(); ++i) {
      const std::string& target = crawl.FRequested[i];
      const auto answer = FAnswers.find(target);
      if (answer == FAnswers.end()) {
        ADD_FAILURE() << "not a target of the recording (a 404): " << target;
        continue;
      }
      const std::string& response = answer->second;
      if (response.rfind("HTTP/1.1 200 ", 0) == 0) continue;
      const auto location = response.find("\r\nLocation: ");
      if (location == std::string::npos || i + 1 == crawl.FRequested.size()) {
        ADD_FAILURE() << target << ": " << response.substr(0, response.find('\r')) << ", not followed";
        continue;
      }
      const auto from = location + 12;
      const std::string led = response.substr(from, response.find('\r', from) - from);
      EXPECT_TRUE(led.ends_with(crawl.FRequested[i + 1])) << target << " led to " << led;
    }
    return crawl;
  }

  fs::path FDir;
  std::map<std::string, std::string> FAnswers;
  std::unique_ptr<TSampleServer> FServer;
  TTempDir FMirror;
};

TEST_P(RootsInQuery, EachRootIsMirroredWholeInAFolderOfItsOwnAndASecondCrawlFetchesNothing) {
  std::vector<TCliCrawl> firsts;
  for (const auto& root : GetParam().FRoots) firsts.push_back(Crawl(root.FSource));
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    const TRoot& root = GetParam().FRoots[i];
    const fs::path checkout = FDir / "checkout" / root.FModule;
    const fs::path mirrored = fs::path(FMirror.Path()) / root.FFolder;
    const auto files = FilesUnder(checkout);
    ASSERT_FALSE(files.empty());
    std::set<std::string> names;
    for (const auto& file : files) names.insert(Utf8TextOf(file));
    // Exactly its own files, each with its own bytes: none of another root's in it.
    EXPECT_EQ(FilesUnder(mirrored), names) << root.FSource;
    for (const auto& file : files)
      EXPECT_EQ(ReadFileBytes(mirrored / Utf8TextOf(file)), ReadFileBytes(checkout / file)) << root.FSource << " " << file;
    const auto fetched = std::count_if(firsts[i].FRequested.begin(), firsts[i].FRequested.end(), IsFileTarget);
    EXPECT_EQ(static_cast<std::size_t>(fetched), files.size()) << root.FSource;
  }
  // Nothing else anywhere in the mirror folder.
  std::size_t all = 0;
  for (const auto& root : GetParam().FRoots) all += FilesUnder(FDir / "checkout" / root.FModule).size();
  EXPECT_EQ(FilesUnder(FMirror.Path()).size(), all);

  for (std::size_t i = 0; i < firsts.size(); ++i) {
    const auto second = Crawl(GetParam().FRoots[i].FSource);
    std::vector<std::string> listings;
    for (const auto& target : firsts[i].FRequested)
      if (!IsFileTarget(target)) listings.push_back(target);
    EXPECT_EQ(second.FRequested, listings) << GetParam().FRoots[i].FSource;
    EXPECT_EQ(static_cast<std::size_t>(second.FCurrent), firsts[i].FRequested.size() - listings.size());
  }
}

// A query that only sorts the listing mirrors what the plain one does, into the same folder.
TEST_P(RootsInQuery, ASortedListingMirrorsWhatThePlainOneMirrors) {
  const TRoot& root = GetParam().FRoots[GetParam().FSortedRoot];
  const auto plain = Crawl(root.FSource);
  const auto sorted = Crawl(GetParam().FSortedSource);
  ASSERT_FALSE(sorted.FRequested.empty());
  for (const auto& target : sorted.FRequested) EXPECT_FALSE(IsFileTarget(target)) << target;
  EXPECT_EQ(sorted.FCurrent, plain.FCurrent + static_cast<int>(std::count_if(plain.FRequested.begin(),
                                                                             plain.FRequested.end(), IsFileTarget)));
  EXPECT_EQ(FilesUnder(FMirror.Path()).size(), FilesUnder(FDir / "checkout" / root.FModule).size());
}

INSTANTIATE_TEST_SUITE_P(Recordings, RootsInQuery, testing::ValuesIn(KRecordings), [](const auto& info) {
  return std::string(info.param.FName).starts_with("viewvc") ? "ViewVc" : "Cvsweb";
});

}  // namespace
