// What a power cut could leave: a store may only name a revision whose bytes a finished
// sync has made durable. At the start of every batch of syncs the test notes the bytes of
// the files it syncs, where the batch syncs their folder too (durable once it has
// returned), and checks every store against what the batches before it covered; again once
// the crawl has ended. A file replaced by a new
// download must not be named with its old revision either once the new bytes have its name.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "crawl/crawl_control.h"
#include "mirror/durable_revisions.h"
#include "platform/file_sync.h"
#include "platform/temp_file.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string FileRow(const std::string& name, const std::string& revision) {
  return "<td><a name=\"" + name + "\"\n<a href=\"" + name + "?rev=" + revision + "&content-type=x\">\n";
}
std::string DirRow(const std::string& name) { return "<td><a name=\"" + name + "\" href=\"" + name + "/\">\n"; }
// Each revision's bytes say which file and revision they are.
std::string Content(const std::string& path, const std::string& revision) { return path + "@" + revision; }

// Relative path of every mirrored file and store, with its bytes.
using TSnapshot = std::map<std::string, std::string>;

class TSyncWatch {
public:
  explicit TSyncWatch(std::string root) : FRoot(std::move(root)) {
    SetBeforeSyncHook([this](const std::vector<std::string>& files, const std::vector<std::string>& folders) {
      BeforeSync(files, folders);
    });
  }
  ~TSyncWatch() { SetBeforeSyncHook({}); }
  TSyncWatch(const TSyncWatch&) = delete;
  TSyncWatch& operator=(const TSyncWatch&) = delete;

  // Once every sync has returned: the stores against all of them.
  void AfterCrawl() {
    std::lock_guard lock(FLock);
    CoveredNow();
    Check(Snapshot());
  }
  int Syncs() const {
    std::lock_guard lock(FLock);
    return FSyncs;
  }
  const std::vector<std::string>& Violations() const { return FViolations; }

private:
  void BeforeSync(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    std::lock_guard lock(FLock);
    ++FSyncs;
    // The batch before this one has returned.
    CoveredNow();
    const TSnapshot now = Snapshot();
    Check(now);
    const std::set<std::string> synced(folders.begin(), folders.end());
    for (const auto& file : files) {
      // A name is durable only with its folder.
      if (!synced.contains(file.substr(0, file.rfind('/') + 1))) continue;
      const auto bytes = now.find(fs::relative(file, FRoot).string());
      if (bytes != now.end()) FCovering.insert(*bytes);
    }
  }

  // What the last sync covered is durable now.
  void CoveredNow() {
    for (const auto& [path, bytes] : FCovering) FDurable[path] = bytes;
    FCovering.clear();
  }

  // The files first, then the stores: a store line read after its file was replaced can
  // only be emptied or name the new bytes, so a mismatch is the crawl's, not the snapshot's.
  TSnapshot Snapshot() const {
    TSnapshot files;
    std::vector<fs::path> stores;
    for (const auto& e : fs::recursive_directory_iterator(FRoot)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || IsTemporaryName(name)) continue;
      if (name == "Pelmor.ini")
        stores.push_back(e.path());
      else
        files[fs::relative(e.path(), FRoot).string()] = ReadFileBytes(e.path());
    }
    for (const auto& store : stores) files[fs::relative(store, FRoot).string()] = ReadFileBytes(store);
    return files;
  }

  // Every whole line of every store must name bytes a finished sync covered.
  void Check(const TSnapshot& now) {
    for (const auto& [path, bytes] : now) {
      const fs::path store(path);
      if (store.filename() != "Pelmor.ini") continue;
      for (std::size_t at = 0, end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = bytes.substr(at, end - at);
        const auto equals = line.find('=');
        // An empty value names no revision.
        if (equals == std::string::npos || equals + 1 == line.size()) continue;
        const std::string file = (store.parent_path() / line.substr(0, equals)).string();
        const std::string named = Content(file, line.substr(equals + 1));
        const auto durable = FDurable.find(file);
        if (durable == FDurable.end() || durable->second != named)
          FViolations.push_back(path + " names " + line + " before a sync covered it");
        // The name holds the bytes a power cut would leave: after it, the store would name
        // the old revision over the new bytes.
        const auto there = now.find(file);
        if (there != now.end() && there->second != named)
          FViolations.push_back(path + " names " + line + " over other bytes");
      }
    }
  }

  const std::string FRoot;
  mutable std::mutex FLock;
  TSnapshot FDurable;   // what the finished syncs covered
  TSnapshot FCovering;  // what the sync in progress covers
  int FSyncs = 0;
  std::vector<std::string> FViolations;
};

class Durability : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FServer = std::make_unique<TScriptServer>();
  }

  // Lists folders a and b with `files` files each at `revision` (the first few at `changed`).
  void ServeSite(int files, const std::string& revision, const std::string& changed = {}, int changedFiles = 0) {
    FServer->Serve("/m/", OkResponse(DirRow("a") + DirRow("b")));
    for (const std::string folder : {"a", "b"}) {
      std::string page;
      for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        const std::string rev = i < changedFiles ? changed : revision;
        page += FileRow(name, rev);
        const std::string path = "cgi/m/" + folder + "/" + name;
        FServer->Serve("/m/" + folder + "/" + name + "?rev=" + rev, OkResponse(Content(path, rev)));
      }
      // The same row twice: the second is current, though its store line may still wait.
      page += FileRow("f0.c", changedFiles > 0 ? changed : revision);
      FServer->Serve("/m/" + folder + "/", OkResponse(page));
    }
  }
  void Crawl() {
    FControl.Button1Click("http://127.0.0.1/m/");
    ASSERT_TRUE(WaitForIdle(FControl));
    ASSERT_TRUE(FWindow.Failures().empty()) << FWindow.Failures().front();
    // An idle window holds nothing open on the mirror's disk, so it can be unmounted.
    EXPECT_EQ(HandlesBelowTheMirror(), 0);
  }
  int HandlesBelowTheMirror() const {
    int held = 0;
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ignored))
      held += fs::read_symlink(fd.path(), ignored).string().rfind(FMirror.Path() + "/", 0) == 0;
    return held;
  }

  std::unique_ptr<TScriptServer> FServer;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path() + "/cgi"};
};

TEST_F(Durability, AStoreNamesOnlyRevisionsASyncHasMadeDurable) {
  // The mirror root's own name is part of every path the watch reports.
  fs::create_directory(FMirror.Path() + "/cgi");
  TSyncWatch watch(FMirror.Path());
  ServeSite(25, "1.1");
  Crawl();
  watch.AfterCrawl();
  ServeSite(25, "1.1", "1.2", 5);
  Crawl();
  watch.AfterCrawl();

  EXPECT_EQ(watch.Violations(), std::vector<std::string>{});
  EXPECT_GT(watch.Syncs(), 0);
  std::string expected = "[rev]\n";
  // Fetched last found first: the row listed twice comes first.
  for (int i : {0, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})
    expected += "f" + std::to_string(i) + ".c=" + (i < 5 ? "1.2\n" : "1.1\n");
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/cgi/m/a/Pelmor.ini"), expected);
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/cgi/m/b/f3.c"), Content("cgi/m/b/f3.c", "1.2"));
  const auto targets = FServer->Targets();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/m/a/f0.c?rev=1.1"), 1) << "a row listed twice is fetched once";
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/m/a/f0.c?rev=1.2"), 1);
}

// A file downloaded earlier in a crawl stays current for the rest of it once its store names
// it: a row listed again after the sync is not fetched a second time.
TEST(DurableRevisions, AFileRecordedInThisCrawlIsHeldUntilItsEndStoredOrNot) {
  TTempDir folder;
  const std::string file = folder.Path() + "/a.c";
  WriteFileBytes(file, "a.c@1.4");
  TRevisionStores stores;
  TDurableRevisions revisions(stores);
  revisions.Record(*PrepareFileEntry(folder.Path(), "/a.c", "1.4"));
  EXPECT_TRUE(revisions.Holds(file, "1.4"));
  const std::string store = folder.Path() + "/Pelmor.ini";
  // The syncer stores it after its next batch; the next Record() writes what it covered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFileBytes(store).find("a.c=1.4\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteFileBytes(folder.Path() + "/b.c", "b.c@1.1");
    revisions.Record(*PrepareFileEntry(folder.Path(), "/b.c", "1.1"));
  }
  ASSERT_NE(ReadFileBytes(store).find("a.c=1.4\n"), std::string::npos) << "stored within 30 s";
  EXPECT_TRUE(revisions.Holds(file, "1.4"));
  EXPECT_FALSE(revisions.Holds(file, "1.3"));
  revisions.Finish();
  EXPECT_FALSE(revisions.Holds(file, "1.4")) << "the next crawl asks its stores";
}

}  // namespace
