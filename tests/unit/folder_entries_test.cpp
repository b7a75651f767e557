// A folder read once answers what a stat() of each name would: the crawl's current check
// leans on it instead of a stat per file.
#include "mirror/folder_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "mirror/file_entry.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEntryKind KindByStat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return TEntryKind::None;
  if (S_ISREG(st.st_mode)) return TEntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Directory;
  return TEntryKind::Other;
}

TEST(FolderEntries, EachNameIsWhatAStatOfItFinds) {
  TTempDir dir;
  const std::string d = dir.Path() + "/";
  WriteFileBytes(d + "file.c", "x");
  fs::create_directory(d + "folder");
  fs::create_symlink("file.c", d + "link-to-file");
  fs::create_symlink("folder", d + "link-to-folder");
  fs::create_symlink("nowhere", d + "dangling");
  ASSERT_EQ(mkfifo((d + "pipe").c_str(), 0600), 0);
  WriteFileBytes(d + "plain", "x");
  struct TCase {
    std::string FPath;
    TEntryKind FKind;
  };
  const TCase cases[] = {
      {d + "file.c", TEntryKind::Regular},
      {d + "folder", TEntryKind::Directory},
      {d + "link-to-file", TEntryKind::Regular},
      {d + "link-to-folder", TEntryKind::Directory},
      {d + "dangling", TEntryKind::None},
      {d + "pipe", TEntryKind::Other},
      {d + "missing.c", TEntryKind::None},
      {d + "FILE.C", TEntryKind::None},  // names are bytes
      {d + "no-such-folder/a.c", TEntryKind::None},
      {d + "plain/a.c", TEntryKind::None},  // a file where the folder would be
      {d + "link-to-folder/", TEntryKind::Directory},
  };
  TFolderEntries entries;
  for (const auto& c : cases) {
    EXPECT_EQ(entries.KindOf(c.FPath), c.FKind) << c.FPath;
    EXPECT_EQ(KindByStat(c.FPath), c.FKind) << c.FPath;
  }
}

// A folder is read at its first question; clear() makes the next crawl read it again.
TEST(FolderEntries, AFolderIsReadOncePerCrawl) {
  TTempDir dir;
  const std::string file = dir.Path() + "/a.c";
  TFolderEntries entries;
  EXPECT_EQ(entries.KindOf(file), TEntryKind::None);
  WriteFileBytes(file, "x");
  EXPECT_EQ(entries.KindOf(file), TEntryKind::None);
  entries.clear();
  EXPECT_EQ(entries.KindOf(file), TEntryKind::Regular);
}

// More folders than are kept at once: each still answers, read again when it was let go.
TEST(FolderEntries, ManyFoldersEachAnswer) {
  TTempDir dir;
  TFolderEntries entries;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      const std::string folder = dir.Path() + "/d" + std::to_string(i);
      if (round == 0) WriteFileBytes(folder + "/f", "x");
      EXPECT_EQ(entries.KindOf(folder + "/f"), TEntryKind::Regular) << folder;
      EXPECT_EQ(entries.KindOf(folder + "/g"), TEntryKind::None) << folder;
    }
  }
}

// A big folder: every name is found with its kind after the lookup table has grown many
// times, and names close to them (a byte more, a byte less, another case) are not.
TEST(FolderEntries, EveryNameOfABigFolderIsFound) {
  TTempDir dir;
  const std::string d = dir.Path() + "/";
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("f" + std::string(static_cast<std::size_t>(i % 40), 'x') + std::to_string(i));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 100 == 7) {
      fs::create_directory(d + names[i]);
    } else {
      WriteFileBytes(d + names[i], "");
    }
  }
  TFolderEntries entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TEntryKind kind = i % 100 == 7 ? TEntryKind::Directory : TEntryKind::Regular;
    EXPECT_EQ(entries.KindOf(d + names[i]), kind) << names[i];
    const std::string near[] = {names[i] + "y", names[i].substr(0, names[i].size() - 1), "F" + names[i].substr(1)};
    for (const auto& name : near) EXPECT_EQ(entries.KindOf(d + name), KindByStat(d + name)) << name;
  }
}

}  // namespace

// The folder read ahead for a listing is the one its files go in, or none where they would
// be refused or fail.
TEST(ListingFolderOf, IsTheFolderItsFilesArePlacedIn) {
  const std::string root = "/m";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/r/", "/m/r/"},
      {"/a%20b/caf%E9/", "/m/a b/caf\xC3\xA9/"},
      {"/x/pelmor.INI/", std::nullopt},
      {"/x/../", std::nullopt},
      {"/bad%zz/", std::nullopt},
  };
  for (const auto& [path, folder] : cases) {
    EXPECT_EQ(ListingFolderOf(root, path), folder) << path;
    if (!folder) continue;
    const auto file = PrepareFileEntry(root, std::string(path) + "f.c", "1.1");
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->FLocalFile, *folder + "f.c") << path;
  }
}
