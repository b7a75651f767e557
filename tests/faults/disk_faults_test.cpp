// What the disk can do to a crawl: fill up in the middle of a download, refuse a folder,
// refuse the store, or hold a folder where a file should go (which the crawl leaves alone). Real mounts in the test
// program's private mount namespace; the mirror is read back afterwards.
#include <gtest/gtest.h>

#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"
#include "tests/support/mounts.h"

namespace {

const std::string KCannotCreate = "impossible de cr\xE9" "er le fichier ";
const std::string KCannotWrite = "erreur d'\xE9" "criture dans le fichier ";

// A mount made for one test, undone before the test's folders are removed.
class TMount {
public:
  explicit TMount(std::string folder) : FFolder(std::move(folder)) {}
  ~TMount() {
    if (FProblem.empty()) Unmount(FFolder);
  }
  TMount(const TMount&) = delete;
  TMount& operator=(const TMount&) = delete;

  bool SmallDisk(std::size_t bytes) { return Took(MountSmallDisk(FFolder, bytes)); }
  bool ReadOnly() { return Took(MountReadOnly(FFolder)); }
  const std::string& Problem() const { return FProblem; }

private:
  bool Took(std::string problem) {
    FProblem = std::move(problem);
    return FProblem.empty();
  }
  std::string FFolder;
  std::string FProblem = "not mounted";
};

class DiskFault : public TFaultSite {
protected:
  // Checks what every disk fault must leave: the message, the mirror as before the fault
  // (or naming only complete revisions), no temporary file, nothing lost.
  void ExpectSurvived(const std::optional<std::string>& failure, const std::optional<std::string>& message) {
    EXPECT_EQ(failure, message);
    const auto after = ReadMirror(FMirror.Path());
    EXPECT_EQ(TemporaryFiles(after), std::vector<std::string>{});
    const auto lost = BytesLostSinceFirstSite();
    EXPECT_EQ(lost, 0u);
    EXPECT_TRUE(FControl.FormCloseQuery());
    TallyFault("disk", failure == message, lost);
  }
  // The line under the failure: the system's reason, then what to do.
  void ExpectExplainedBy(const std::string& reason) {
    ASSERT_FALSE(FWindow.Hints().empty());
    EXPECT_TRUE(FWindow.Hints().back().starts_with("The system's reason: " + reason + ". The mirror folder cannot"))
        << FWindow.Hints().back();
  }
};

TEST_F(DiskFault, TheDiskFillsDuringADownload) {
  TMount disk(FMirror.Path());
  if (!disk.SmallDisk(1 << 20)) GTEST_SKIP() << "no small disk: " << disk.Problem();
  ServeFirstSite();
  SaveFirstSite();
  const std::string big = BinaryBytes(2 << 20, 2);
  FServer->Serve("/m/", SecondListing());
  ServeFile("m/a.c", "1.2", big);
  const auto failure = Crawl();
  EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FOld);
  EXPECT_EQ(RecordedRevisions(ReadMirror(FMirror.Path())).at("m/a.c"), "1.1");
  ExpectSurvived(failure, KCannotWrite + Local("m/a.c"));
  ExpectExplainedBy("No space left on device");
  // The space the partial download took is free again: a smaller revision fits beside the
  // old copy, which it could not if the partial file had stayed.
  ServeFile("m/a.c", "1.2", BinaryBytes(600'000, 2));
  EXPECT_EQ(Crawl(), std::nullopt);
}

// A new sub-folder of the site whose folder cannot be made in the mirror.
class FolderFault : public DiskFault {
protected:
  void CrawlIntoNewFolder() {
    FServer->Serve("/m/", OkResponse(FileRow("a.c", "1.1") + FileRow("b.c", "1.1") + DirRow("new")));
    FServer->Serve("/m/new/", OkResponse(FileRow("c.c", "1.1")));
    ServeFile("m/new/c.c", "1.1", "int c;\n");
    ExpectSurvived(Crawl(), KCannotCreate + Local("m/new/c.c"));
  }
};

TEST_F(FolderFault, TheParentFolderIsReadOnly) {
  ServeFirstSite();
  SaveFirstSite();
  TMount readOnly(Local("m"));
  if (!readOnly.ReadOnly()) GTEST_SKIP() << "no read-only mount: " << readOnly.Problem();
  CrawlIntoNewFolder();
  ExpectExplainedBy("Read-only file system");
  EXPECT_FALSE(std::filesystem::exists(Local("m/new")));
}

TEST_F(FolderFault, AFileHoldsTheFoldersName) {
  // The site had a file "new" that has since become a folder.
  ServeFirstSite(FileRow("new", "1.1"));
  ServeFile("m/new", "1.1", "was a file\n");
  SaveFirstSite();
  CrawlIntoNewFolder();
  EXPECT_EQ(ReadFileBytes(Local("m/new")), "was a file\n");
}

TEST_F(DiskFault, AFileNameIsHeldByAFolder) {
  // The site had a folder "x" that is now a file.
  ServeFirstSite(DirRow("x"));
  FServer->Serve("/m/x/", OkResponse(FileRow("y.c", "1.1")));
  ServeFile("m/x/y.c", "1.1", "int y;\n");
  SaveFirstSite();
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "1.1") + FileRow("b.c", "1.1") + FileRow("x", "1.1")));
  ServeFile("m/x", "1.1", "now a file\n");
  // The folder is left as it is, and the rest of the site is still mirrored.
  const auto before = FServer->Targets().size();
  ExpectSurvived(Crawl(), std::nullopt);
  EXPECT_EQ(ReadFileBytes(Local("m/x/y.c")), "int y;\n");
  EXPECT_EQ(RecordedRevisions(ReadMirror(FMirror.Path())).at("m/x/y.c"), "1.1");
  EXPECT_EQ(FServer->Targets().size(), before + 1);
  const auto log = FWindow.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "!! /m/x?rev=1.1"), 1);
}

TEST_F(DiskFault, TheStoreCannotBeWritten) {
  ServeFirstSite();
  SaveFirstSite();
  const std::string newA = BinaryBytes(5000, 2);
  FServer->Serve("/m/", SecondListing());
  ServeFile("m/a.c", "1.2", newA);
  {
    TMount readOnly(Local("m/Pelmor.ini"));
    if (!readOnly.ReadOnly()) GTEST_SKIP() << "no read-only mount: " << readOnly.Problem();
    // A store that cannot be written is not a failure: the old revision stays, so the file
    // is fetched again next time.
    ExpectSurvived(Crawl(), std::nullopt);
    EXPECT_EQ(ReadFileBytes(Local("m/a.c")), newA);
    EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.1\n");
  }
  const auto before = FServer->Targets().size();
  EXPECT_EQ(Crawl(), std::nullopt);
  const auto targets = FServer->Targets();
  EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<std::ptrdiff_t>(before), targets.end()),
            (std::vector<std::string>{"/m/", "/m/a.c?rev=1.2"}));
  EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.2\n");
}

}  // namespace
