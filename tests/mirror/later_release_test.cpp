// Later releases of the viewer, replayed from recordings of real servers: pages that link
// their entries with plain hrefs, a listing redirected to its slash, and a server that
// refuses every download.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "crawl/crawl_control.h"
#include "platform/utf8_text.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Two releases may share one checkout, so FFolder and FTruth can differ: KViewVc1132 replays
// "viewvc-1.1.32/with-co" against the checkout of "viewvc-1.1.32".
struct TRelease {
  const char* FFolder;  // under the recordings' folder
  const char* FScript;  // the viewer's script path, with its final "/"
  const char* FTruth;   // the folder of its checkout/ and heads.tsv
};

struct TModuleCase {
  TRelease FRelease;
  const char* FModule;
};

constexpr TRelease KViewCvs094{"viewcvs-0.9.4", "/cgi-bin/viewcvs.cgi/", "viewcvs-0.9.4"};
// Downloads on; its checkout is the shipped recording's.
constexpr TRelease KViewVc1132{"viewvc-1.1.32/with-co", "/cgi-bin/viewvc.cgi/", "viewvc-1.1.32"};

// The names a checkout's files get in the mirror, which writes names on disk as UTF-8.
std::set<std::string> MirroredNames(const std::set<std::string>& checkoutFiles) {
  std::set<std::string> names;
  for (const auto& file : checkoutFiles) names.insert(Utf8TextOf(file));
  return names;
}

// Replays one release's recording to a crawl that writes into its own temporary mirror. The
// mirror, window and control live as long as the object, so a second Crawl() meets the files and
// stores the first one left.
class ReplayedRelease {
public:
  explicit ReplayedRelease(const TRelease& release)
      : FRelease(release), FDir(PeerDir(release.FFolder)), FTruth(PeerDir(release.FTruth)) {
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Replay, FDir.string());
    // A manifest row is a target and the file holding its recorded response. Rows of any other
    // width are skipped, and only the status line is kept.
    for (const auto& row : ReadTsv(FDir / "manifest.tsv"))
      if (row.size() == 2) FStatus[row[0]] = StatusLineOf(ReadFileBytes(FDir / row[1]));
  }

  // Crawls from the source path; returns the targets it requested, from its log.
  std::vector<std::string> Crawl(const std::string& sourcePath) {
    // The window's log keeps growing from crawl to crawl, so its size now marks where this crawl's
    // lines begin.
    const auto before = FWindow.Log().size();
    FControl.Button1Click("http://127.0.0.2" + sourcePath);
    // An ASSERT cannot be used in a function that returns a value. After a timeout the targets
    // logged so far are still returned.
    EXPECT_TRUE(WaitForIdle(FControl, std::chrono::seconds(60)));
    std::vector<std::string> requested;
    const auto log = FWindow.Log();
    for (auto i = before; i < log.size(); ++i)
      if (log[i].rfind(">> ", 0) == 0) requested.push_back(log[i].substr(3));
    return requested;
  }

  // The status line the server recorded for a target; empty when it was never recorded.
  std::string Status(const std::string& target) const {
    // Looked up with find() because operator[] would add an entry for an unknown target and is not
    // allowed in a const method.
    const auto found = FStatus.find(target);
    return found == FStatus.end() ? std::string() : found->second;
  }

  // A reference, not a copy: the release passed to the constructor must outlive this object.
  const TRelease& FRelease;
  const fs::path FDir;
  const fs::path FTruth;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  // Built from FWindow and FMirror, so it must stay declared after both.
  TCrawlControl FControl{FWindow, FMirror.Path()};

private:
  static std::string StatusLineOf(const std::string& response) {
    // Without a CR LF, find() gives npos and the whole response is returned.
    return response.substr(0, response.find("\r\n"));
  }

  std::unique_ptr<TSampleServer> FServer;
  std::map<std::string, std::string> FStatus;
};

class LaterRelease : public testing::TestWithParam<TModuleCase> {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_PEER_RECORDING(PeerDir(GetParam().FRelease.FFolder));
    // Built here and not in a constructor, so that the server starts only after both requirements
    // above have been checked.
    FSite = std::make_unique<ReplayedRelease>(GetParam().FRelease);
  }

  std::unique_ptr<ReplayedRelease> FSite;
};

TEST_P(LaterRelease, MirrorsEveryLiveFileOnceAndASecondCrawlFetchesNone) {
  const std::string module = GetParam().FModule;
  const std::string listing = std::string(FSite->FRelease.FScript) + module + "/";
  const auto first = FSite->Crawl(listing);
  ASSERT_TRUE(FSite->FWindow.Failures().empty()) << FSite->FWindow.Failures().front();
  // A target that was never recorded has an empty status, so it fails here too.
  for (const auto& target : first) EXPECT_EQ(FSite->Status(target), "HTTP/1.1 200 OK") << target;

  // The strings are joined before they become a path: listing starts with "/", and the path
  // operator "/" would drop the mirror's root in front of it.
  const fs::path mirrored = fs::path(FSite->FMirror.Path() + listing);
  const fs::path checkout = FSite->FTruth / "checkout" / module;
  const auto files = FilesUnder(checkout);
  // An empty checkout would let the comparisons below pass without checking a file.
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(FilesUnder(mirrored), MirroredNames(files));
  for (const auto& file : files)
    EXPECT_EQ(ReadFileBytes(mirrored / Utf8TextOf(file)), ReadFileBytes(checkout / file)) << file;
  std::size_t fetched = 0;
  // A target with a query counts as a download, one without as a listing. With the file sets
  // already equal, an equal count means no file was fetched twice.
  for (const auto& target : first) fetched += target.find('?') != std::string::npos;
  EXPECT_EQ(fetched, files.size());
  for (const auto& row : ReadTsv(FSite->FTruth / "heads.tsv")) {
    // The slash keeps out modules that merely begin with this name: "mod/" does not match
    // "model/a.c".
    if (row.at(0).rfind(module + "/", 0) != 0) continue;
    const fs::path file = FSite->FMirror.Path() + FSite->FRelease.FScript + row.at(0);
    const std::string store = ReadFileBytes(file.parent_path() / "Pelmor.ini");
    // Both line ends are part of the search, so "a.c=1.2" is found neither in "aa.c=1.2" nor in
    // "a.c=1.23".
    EXPECT_NE(store.find("\n" + file.filename().string() + "=" + row.at(1) + "\n"), std::string::npos)
        << row.at(0);
  }

  const auto second = FSite->Crawl(listing);
  EXPECT_TRUE(FSite->FWindow.Failures().empty());
  std::vector<std::string> listings;
  for (const auto& target : first)
    if (target.find('?') == std::string::npos) listings.push_back(target);
  // The second crawl must ask for the same listings in the same order, and for no download.
  EXPECT_EQ(second, listings);
  const auto log = FSite->FWindow.Log();
  // This counts over the log of both crawls, so it holds only if the lines starting with "-- " add
  // up to one per file across the two.
  const auto skipped = std::count_if(log.begin(), log.end(), [](const auto& l) { return l.rfind("-- ", 0) == 0; });
  EXPECT_EQ(static_cast<std::size_t>(skipped), files.size());
}

INSTANTIATE_TEST_SUITE_P(Recordings, LaterRelease,
                         testing::Values(TModuleCase{KViewCvs094, "mod"}, TModuleCase{KViewCvs094, "big"},
                                         TModuleCase{KViewVc1132, "mod"}, TModuleCase{KViewVc1132, "big"}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // folder is not used as it stands: "viewvc-1.1.32/with-co" with "mod"
                           // becomes "ViewVc_mod".
                           const std::string folder = info.param.FRelease.FFolder;
                           return std::string(folder.find("viewvc") == 0 ? "ViewVc" : "ViewCvs") + "_" +
                                  info.param.FModule;
                         });

TEST(LaterReleaseRedirect, ASourceWithoutItsSlashIsFollowedToTheListing) {
  REQUIRE_PRIVATE_NETWORK();
  for (const TRelease* release : {&KViewCvs094, &KViewVc1132}) {
    REQUIRE_PEER_RECORDING(PeerDir(release->FFolder));
    // A new site for each release, so neither the mirror nor the log carries over.
    ReplayedRelease site(*release);
    const std::string listing = std::string(release->FScript) + "mod/";
    const std::string bare = listing.substr(0, listing.size() - 1);
    // Without a recorded redirect for the bare path the rest would prove nothing.
    ASSERT_EQ(site.Status(bare), "HTTP/1.1 301 Moved");
    const auto requested = site.Crawl(bare);
    EXPECT_TRUE(site.FWindow.Failures().empty()) << release->FFolder;
    ASSERT_GE(requested.size(), 2u);
    EXPECT_EQ(requested[0], bare);
    EXPECT_EQ(requested[1], listing);
    EXPECT_EQ(FilesUnder(site.FMirror.Path() + listing), MirroredNames(FilesUnder(site.FTruth / "checkout" / "mod")))
        << release->FFolder;
  }
}

TEST(LaterReleaseRefusal, AServerWithoutItsDownloadViewEndsTheCrawlWithAnExplanation) {
  REQUIRE_PRIVATE_NETWORK();
  // Declared before the site, which keeps a reference to it.
  const TRelease shipped{"viewvc-1.1.32", "/cgi-bin/viewvc.cgi/", "viewvc-1.1.32"};
  REQUIRE_PEER_RECORDING(PeerDir(shipped.FFolder));
  ReplayedRelease site(shipped);
  const auto requested = site.Crawl("/cgi-bin/viewvc.cgi/mod/");
  ASSERT_FALSE(requested.empty());
  // The refused download is the last target requested, so the crawl went no further after the
  // first refusal.
  EXPECT_EQ(site.Status(requested.back()), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(site.FWindow.Failures(), std::vector<std::string>{"HTTP/1.1 403 Forbidden"});
  ASSERT_EQ(site.FWindow.Hints().size(), 1u);
  EXPECT_NE(site.FWindow.Hints()[0].find("download view is switched off"), std::string::npos);
  // The body of the refusal must not end up in the mirror as a file.
  EXPECT_EQ(FilesUnder(site.FMirror.Path()), std::set<std::string>{});
}

}  // namespace
