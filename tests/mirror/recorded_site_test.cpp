// A real server's answers, replayed byte for byte: the walk requests exactly what the
// listing rules produce, and the mirror ends up equal to a checkout of the repository.
#include <gtest/gtest.h>

#include <fstream>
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
const std::string KScript = "/cgi-bin/viewcvs.cgi/";

// Builds the 141 targets in the order the crawl must request them: the root listing, then mod/ and
// big/, each listing followed at once by what lies under it. Ten of them are listings; the other
// 131 are files and carry a ?rev= part.
std::vector<std::string> ExpectedWalk() {
  std::vector<std::string> walk = {KScript};
  const std::string mod = KScript + "mod/";
  for (const char* t : {"", "my%20file.txt?rev=1.1", "logo.bin?rev=1.1", "caf%E9.txt?rev=1.1", "a.c?rev=1.4",
                        "a%26b.txt?rev=1.1", "README?rev=1.1", "Makefile?rev=1.12", "100%25.txt?rev=1.1", "sub/",
                        "sub/b.h?rev=1.2", "sub/deeper/", "sub/deeper/c.txt?rev=1.1", "empty/", "Attic/",
                        "Attic/gone.c?rev=1.2"})
    walk.push_back(mod + t);
  walk.push_back(KScript + "big/");
  // Both loops count down because the comparison with the crawl is sensitive to order: d3 comes
  // before d1, and f40 before f01. Numbers below 10 are padded, so f = 7 gives f07.txt.
  for (int d = 3; d >= 1; --d) {
    const std::string dir = KScript + "big/d" + std::to_string(d) + "/";
    walk.push_back(dir);
    for (int f = 40; f >= 1; --f)
      walk.push_back(dir + "f" + (f < 10 ? "0" : "") + std::to_string(f) + ".txt?rev=1.1.1.1");
  }
  return walk;
}

class RecordedSite : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_RECORDING();
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Replay, RecordingDir().string());
  }

  // Runs a crawl of the whole site; returns the targets it requested, from its log.
  std::vector<std::string> Crawl() {
    // The window's log keeps growing from crawl to crawl, so its length before the click marks
    // where this crawl's lines begin.
    const auto before = FWindow.Log().size();
    FControl.Button1Click("http://127.0.0.2" + KScript);
    EXPECT_TRUE(WaitForIdle(FControl, std::chrono::seconds(60)));
    // The streamed front() is evaluated only when the expectation fails, and then the list is not
    // empty.
    EXPECT_TRUE(FWindow.Failures().empty()) << FWindow.Failures().front();
    std::vector<std::string> requested;
    const auto log = FWindow.Log();
    // A request line starts with the three characters that substr(3) cuts off; other lines, such
    // as the "-- " ones for skipped files, are passed over.
    for (auto i = before; i < log.size(); ++i)
      if (log[i].rfind(">> ", 0) == 0) requested.push_back(log[i].substr(3));
    return requested;
  }

  std::string Local(const std::string& sitePath) const { return FMirror.Path() + KScript + sitePath; }

  std::unique_ptr<TSampleServer> FServer;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  // Declared after the window and the mirror folder, so it is built once both exist and is
  // destroyed before them.
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(RecordedSite, WalksEveryListingAndRevisionDepthFirst) {
  const auto requested = Crawl();
  EXPECT_EQ(requested, ExpectedWalk());
  std::map<std::string, std::string> category;
  for (const auto& row : ReadTsv(RecordingDir() / "categories.tsv")) category[row.at(0)] = row.at(2);
  for (const auto& target : requested) {
    // For a target the table does not have, operator[] inserts an empty kind. That matches none of
    // the three accepted kinds, so the expectation below reports it.
    const auto& kind = category[target];
    EXPECT_TRUE(kind.rfind("dir-listing", 0) == 0 || kind == "file-rev(href)" || kind == "extra:root-listing")
        << target << " is not a target the listings produce (" << kind << ")";
  }
  const std::set<std::string> seen(requested.begin(), requested.end());
  // The opposite direction: each recorded listing and file revision must have been requested.
  // Other kinds, including empty ones inserted above, are not demanded here.
  for (const auto& [target, kind] : category) {
    if (kind.rfind("dir-listing", 0) == 0 || kind == "file-rev(href)") {
      EXPECT_TRUE(seen.count(target)) << "never requested: " << target;
    }
  }
}

TEST_F(RecordedSite, MirrorsEveryFileByteForByteAndRemembersItsRevision) {
  Crawl();
  const auto heads = ReadTsv(RecordingDir() / "heads.tsv");
  // Keeps the loop from passing on an empty or shortened table. The walk fetches 131 files;
  // Attic/gone.c is checked separately at the end.
  ASSERT_EQ(heads.size(), 130u);
  for (const auto& row : heads) {
    // The checkout keeps the repository's own bytes for a name; the mirror writes it as UTF-8.
    const std::string& path = row.at(0);
    EXPECT_EQ(ReadFileBytes(Local(Utf8TextOf(path))), ReadFileBytes(RecordingDir() / "checkout" / path)) << path;
    const auto slash = path.rfind('/');
    const std::string store = ReadFileBytes(Local(path.substr(0, slash)) + "/Pelmor.ini");
    // The line ends on both sides force a match of the whole entry, so a.c=1.1 is not found inside
    // a.c=1.12. The key keeps the repository's raw bytes, unlike the file name on disk.
    EXPECT_NE(store.find("\n" + path.substr(slash + 1) + "=" + row.at(1) + "\n"), std::string::npos) << path;
  }
  EXPECT_TRUE(fs::is_regular_file(Local("mod/caf\xC3\xA9.txt")));
  EXPECT_FALSE(fs::exists(Local("mod/caf\xE9.txt")));
  EXPECT_TRUE(fs::exists(Local("mod/Attic/gone.c")));
  EXPECT_NE(ReadFileBytes(Local("mod/Attic/Pelmor.ini")).find("\ngone.c=1.2\n"), std::string::npos);
}

TEST_F(RecordedSite, ASecondCrawlAsksForListingsOnlyAndAChangeIsFetchedAlone) {
  const auto first = Crawl();
  const auto second = Crawl();
  std::vector<std::string> listings;
  for (const auto& t : first)
    if (t.find('?') == std::string::npos) listings.push_back(t);
  EXPECT_EQ(second, listings);
  const auto log = FWindow.Log();
  const auto skipped = std::count_if(log.begin(), log.end(), [](const auto& l) { return l.rfind("-- ", 0) == 0; });
  // One skip line for each file target of the walk. The log covers both crawls, so this also shows
  // that the first one skipped nothing.
  EXPECT_EQ(skipped, 131);
  EXPECT_NE(std::find(log.begin(), log.end(), "-- " + Local("mod/caf\xC3\xA9.txt")), log.end());

  // As if the listing now named another revision than the one on disk.
  const std::string store = Local("mod/Pelmor.ini");
  std::string text = ReadFileBytes(store);
  // The 7 is the length of "a.c=1.4". If that entry were absent, find would give npos and replace
  // would throw, ending the test.
  text.replace(text.find("a.c=1.4"), 7, "a.c=1.3");
  WriteFileBytes(store, text);
  const auto third = Crawl();
  std::vector<std::string> files;
  for (const auto& t : third)
    if (t.find('?') != std::string::npos) files.push_back(t);
  // Only the file whose stored revision differs from the listing is fetched again; the next check
  // shows that its entry returns to 1.4.
  EXPECT_EQ(files, std::vector<std::string>{KScript + "mod/a.c?rev=1.4"});
  EXPECT_NE(ReadFileBytes(store).find("a.c=1.4"), std::string::npos);
}

}  // namespace
