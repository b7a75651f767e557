// A batch's durability by one sync of the file system: the kernel's own figures read from
// its text, the sync's answer per file, and the batches it leaves to a sync per file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_sync.h"
#include "platform/file_system_sync.h"
#include "platform/kernel_facts.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(KernelFacts, UnwrittenBytesAreDirtyAndWritebackTogether) {
  struct TCase {
    const char* FText;
    std::optional<std::uint64_t> FBytes;
  };
  const TCase cases[] = {
      {"MemTotal:       24641836 kB\nDirty:              2840 kB\nWriteback:            16 kB\n", 2856 * 1024},
      // Writeback's longer cousin comes first in the real file and must not be taken for it.
      {"WritebackTmp:         7 kB\nDirty: 0 kB\nWriteback: 3 kB\n", 3 * 1024},
      {"Dirty: 5 kB\nWriteback: 0 kB", 5 * 1024},  // no newline at the end
      {"Dirty: 5 kB\n", std::nullopt},
      {"Writeback: 5 kB\n", std::nullopt},
      {"Dirty: kB\nWriteback: 0 kB\n", std::nullopt},
      {"Dirty: 5 MB\nWriteback: 0 kB\n", std::nullopt},
      {"Dirty: -5 kB\nWriteback: 0 kB\n", std::nullopt},
      {"Dirty: 18014398509481984 kB\nWriteback: 0 kB\n", std::nullopt},  // over 2^64 bytes
      {"", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FText);
    EXPECT_EQ(UnwrittenBytesOf(c.FText), c.FBytes);
  }
  EXPECT_TRUE(UnwrittenBytesNow().has_value());
}

TEST(KernelFacts, ReleasesCompareByNumbers) {
  struct TCase {
    const char* FRelease;
    bool FAtLeast58;
  };
  const TCase cases[] = {
      {"6.1.0-18-amd64", true}, {"5.8.0", true},  {"5.10.0-28-amd64", true}, {"10.0", true},
      {"5.7.19", false},        {"4.19.0", false}, {"6", false},              {"", false},
      {"x.y", false},           {"5.", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FRelease);
    EXPECT_EQ(IsReleaseAtLeast(c.FRelease, 5, 8), c.FAtLeast58);
  }
}

class FileSystemSyncTest : public testing::Test {
protected:
  void SetUp() override {
    if (!KernelIsAtLeast(5, 8)) GTEST_SKIP() << "the kernel is older than 5.8: its whole syncs report no errors";
    FFolder = FDir.Path() + "/d";
    WriteFileBytes(FFolder + "/a", "a");
    WriteFileBytes(FFolder + "/b", "b");
    std::filesystem::create_symlink("a", FFolder + "/link");
  }

  TTempDir FDir;
  std::string FFolder;
};

TEST_F(FileSystemSyncTest, AnswersForEachFileOfTheBatch) {
  const TFileSystemSync whole(FDir.Path());
  const std::vector<std::string> files = {FFolder + "/a", FFolder + "/link", FFolder + "/gone", FFolder + "/b"};
  if (!whole.Sync({}, {})) GTEST_SKIP() << "the temporary folder is on a file system left to the syncs per file";
  EXPECT_EQ(whole.Sync(files, {FFolder}), (std::vector<bool>{true, false, false, true}));
  // A folder that is not there makes nothing of its batch durable, as its own sync would.
  EXPECT_EQ(whole.Sync(files, {FFolder, FDir.Path() + "/gone"}), (std::vector<bool>(4, false)));
  EXPECT_EQ(whole.Sync(files, {FFolder + "/a"}), (std::vector<bool>(4, false)));
}

TEST_F(FileSystemSyncTest, LeavesAnotherFileSystemToTheSyncsPerFile) {
  const std::string other = FDir.Path() + "/other";
  std::filesystem::create_directory(other);
  if (const std::string problem = MountSmallDisk(other, 1 << 20); !problem.empty()) GTEST_SKIP() << problem;
  WriteFileBytes(other + "/c", "c");
  std::vector<std::string> files;
  for (int i = 0; i < static_cast<int>(KWholeSyncFrom); ++i) {
    files.push_back(FFolder + "/f" + std::to_string(i));
    WriteFileBytes(files.back(), "f");
  }
  const TFileSystemSync onDisk(FDir.Path());
  const TFileSystemSync onOther(other);
  if (!onDisk.Sync({}, {})) GTEST_SKIP() << "the temporary folder is on a file system left to the syncs per file";
  EXPECT_EQ(onDisk.Sync({FFolder + "/a", other + "/c"}, {FFolder}), std::nullopt);
  EXPECT_EQ(onDisk.Sync({FFolder + "/a"}, {FFolder, other}), std::nullopt);
  // Where the whole sync declines, the batch is still synced, file by file.
  EXPECT_EQ(onOther.Sync(files, {FFolder}), std::nullopt);
  EXPECT_EQ(SyncFilesAndFolders(files, {FFolder}, &onOther), std::vector<bool>(files.size(), true));
  files.push_back(FFolder + "/gone");
  std::vector<bool> expected(files.size(), true);
  expected.back() = false;
  EXPECT_EQ(SyncFilesAndFolders(files, {FFolder}, &onDisk), expected);
  Unmount(other);
}

}  // namespace
