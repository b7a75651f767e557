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
#include "mirror/revision_store.h"
#include "platform/crawl_error.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The entry of the file at `path`, in `root` or below it.
TFileEntry At(const std::string& root, const std::string& path) {
  return *PrepareFileEntry(root, path.substr(root.size()), "");
}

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
  TRevisionStores stores;
  TFolderEntries entries(stores);
  for (const auto& c : cases) {
    EXPECT_EQ(entries.KindOf(At(dir.Path(), c.FPath)), c.FKind) << c.FPath;
    EXPECT_EQ(KindByStat(c.FPath), c.FKind) << c.FPath;
    EXPECT_EQ(TFolderEntries::KindByStat(c.FPath), c.FKind) << c.FPath;
  }
}

// A folder is read at its first question; clear() makes the next crawl read it again. Its
// names, as read, are handed out only once read, and stay as they were read.
TEST(FolderEntries, AFolderIsReadOncePerCrawl) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/";
  const std::string file = folder + "a.c";
  const TFileEntry entry = At(dir.Path(), file);
  TRevisionStores stores;
  TFolderEntries entries(stores);
  EXPECT_EQ(entries.NamesIfRead(folder), nullptr);
  EXPECT_EQ(entries.KindOf(entry), TEntryKind::None);
  WriteFileBytes(file, "x");
  EXPECT_EQ(entries.KindOf(entry), TEntryKind::None);
  const auto names = entries.NamesIfRead(folder);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->KindOf(entry), TEntryKind::None);
  entries.clear();
  EXPECT_EQ(entries.NamesIfRead(folder), nullptr);
  EXPECT_EQ(entries.KindOf(entry), TEntryKind::Regular);
  EXPECT_EQ(names->KindOf(entry), TEntryKind::None);
  EXPECT_EQ(entries.NamesOf(folder)->KindOf(entry), TEntryKind::Regular);
}

// More folders than are kept at once: each still answers, read again when it was let go.
TEST(FolderEntries, ManyFoldersEachAnswer) {
  TTempDir dir;
  TRevisionStores stores;
  TFolderEntries entries(stores);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      const std::string folder = dir.Path() + "/d" + std::to_string(i);
      if (round == 0) WriteFileBytes(folder + "/f", "x");
      EXPECT_EQ(entries.KindOf(At(dir.Path(), folder + "/f")), TEntryKind::Regular) << folder;
      EXPECT_EQ(entries.KindOf(At(dir.Path(), folder + "/g")), TEntryKind::None) << folder;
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
  TRevisionStores stores;
  TFolderEntries entries(stores);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TEntryKind kind = i % 100 == 7 ? TEntryKind::Directory : TEntryKind::Regular;
    EXPECT_EQ(entries.KindOf(At(dir.Path(), d + names[i])), kind) << names[i];
    const std::string near[] = {names[i] + "y", names[i].substr(0, names[i].size() - 1), "F" + names[i].substr(1)};
    for (const auto& name : near) EXPECT_EQ(entries.KindOf(At(dir.Path(), d + name)), KindByStat(d + name)) << name;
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
    const auto listed = ListingFolderOf(root, path);
    EXPECT_EQ(listed ? std::optional(listed->FPath) : std::nullopt, folder) << path;
    if (!folder) continue;
    const auto file = PrepareFileEntry(root, std::string(path) + "f.c", "1.1");
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->FLocalFile, *folder + "f.c") << path;
  }
}

namespace {

// What PrepareFileEntry makes of a path: its entry, a refusal or its failure.
std::string Placed(const std::string& root, const std::string& path) {
  try {
    const auto entry = PrepareFileEntry(root, path, "1.2");
    if (!entry) return "refused";
    // Its folder and name are the local file's, split at its last "/", its store beside it.
    const std::string_view localFile = entry->FLocalFile;
    EXPECT_EQ(entry->Folder(), localFile.substr(0, localFile.rfind('/') + 1)) << path;
    EXPECT_EQ(entry->Folder() + std::string(entry->Name()), localFile) << path;
    EXPECT_EQ(entry->StoreFile(), entry->Folder() + "Pelmor.ini") << path;
    return entry->FLocalFile + " | " + entry->FStoreKey + " | " + entry->FRevision;
  } catch (const ECrawlError& e) {
    return "fails: " + e.Message();
  }
}

}  // namespace

// A listing's files come in a row and their folder is worked out once for them: a file is
// placed as it is alone, whatever came before it.
TEST(PrepareFileEntry, AFileIsPlacedAsAloneAfterOthersOfItsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/r/a.c", "/m/r/a.c | a.c | 1.2"},
      {"/r/a%2Fb.c", "/m/r/a/b.c | b.c | 1.2"},
      {"/r/caf%E9.c", "/m/r/caf\xC3\xA9.c | caf\xE9.c | 1.2"},
      {"/a%20b/x%3Ay", "refused"},
      {"/r/", "/m/r/ |  | 1.2"},
      {"/r/pelmor.INI", "refused"},
      {"/x/Pelmor.ini/a.c", "refused"},
      {"/x/../a.c", "refused"},
      {"/x:y/a.c", "refused"},
      {"/r/%zz.c", "fails: conversion impossible : %zz"},
      {"/bad%zz/a.c", "fails: conversion impossible : %zz"},
      // An escape cut by the "/" after it: the whole path's failure, not its folder's.
      {"/r%/a.c", "fails: conversion impossible : %/a"},
      {"a.c", "/ma.c | a.c | 1.2"},
  };
  for (const auto& [path, placed] : cases) {
    const std::string folder = std::string(path).substr(0, std::string(path).rfind('/') + 1);
    Placed("/m", "/elsewhere/x.c");
    EXPECT_EQ(Placed("/m", path), placed) << path << " alone";
    Placed("/m", folder + "sibling.c");
    EXPECT_EQ(Placed("/m", path), placed) << path << " after a file of its folder";
    // The same folder under another mirror root is placed there.
    const std::string other = Placed("/n", path);
    const std::string expected = placed;
    EXPECT_EQ(other, expected.starts_with("/m") ? "/n" + expected.substr(2) : expected) << path;
  }
}
