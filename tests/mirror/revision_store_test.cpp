// The per-directory revision store, on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "mirror/revision_store.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

class RevisionStore : public testing::Test {
protected:
  std::string File(const std::string& name) const { return FDir.Path() + "/" + name; }
  std::string Store() const { return ReadFileBytes(File("Pelmor.ini")); }
  // The entry of a file under `key` in the folder `folder` of FDir, named `name` on disk.
  TFileEntry Entry(const std::string& key, const std::string& revision, const std::string& folder = "",
                   const std::optional<std::string>& name = {}) const {
    auto place = MirrorFolderAt(File(folder.empty() ? "" : folder + "/"));
    std::string localFile = place->FPath + name.value_or(key);
    return {std::move(place), std::move(localFile), key, revision};
  }
  // The store's entries of files named `name`, as a file target of that decoded name asks.
  bool Holds(const std::string& name, const std::string& revision) { return FStores.IsCurrent(Entry(name, revision)); }
  void Record(const std::string& name, const std::string& revision) { FStores.StoreRevision(Entry(name, revision)); }
  TTempDir FDir;
  TRevisionStores FStores;
};

TEST_F(RevisionStore, WithoutAnEntryNoRevisionIsHeldNotEvenTheEmptyOne) {
  for (const char* revision : {"1.1", "", "\n"}) {
    EXPECT_FALSE(Holds("a.c", revision)) << revision;
    EXPECT_FALSE(Holds("", revision)) << revision;
  }
  EXPECT_FALSE(std::filesystem::exists(File("Pelmor.ini")));
  Record("b.c", "1.1");
  EXPECT_FALSE(Holds("a.c", ""));
}

TEST_F(RevisionStore, RecordsEachFileAndReplacesItsValue) {
  Record("a.c", "1.1");
  Record("b.h", "1.2");
  Record("a.c", "1.4");
  Record("e", "");
  EXPECT_EQ(Store(), "[rev]\na.c=1.4\nb.h=1.2\ne=\n");
  EXPECT_TRUE(Holds("a.c", "1.4"));
  EXPECT_FALSE(Holds("a.c", "1.1"));
  EXPECT_TRUE(Holds("e", ""));
  EXPECT_FALSE(Holds("e", "1.1"));
}

// Branch revisions are long: each is compared whole, never a prefix of it or of the value.
TEST_F(RevisionStore, ReadsBackRevisionsOfAnyLength) {
  const std::string twenty = "1.4.2.3.2.2.1.1.4.12";
  ASSERT_EQ(twenty.size(), 20u);
  Record("a", "1.2.3.4.5");
  Record("b", "1.2.3.4.56");
  Record("c", twenty);
  Record("d", std::string(300, '1'));
  EXPECT_TRUE(Holds("a", "1.2.3.4.5"));
  EXPECT_TRUE(Holds("b", "1.2.3.4.56"));
  EXPECT_FALSE(Holds("b", "1.2.3.4.5"));
  EXPECT_FALSE(Holds("b", "1.2.3.4.567"));
  EXPECT_TRUE(Holds("c", twenty));
  EXPECT_FALSE(Holds("c", twenty.substr(0, 19)));
  EXPECT_FALSE(Holds("c", twenty + "1"));
  EXPECT_TRUE(Holds("d", std::string(300, '1')));
  EXPECT_FALSE(Holds("d", std::string(299, '1')));
  EXPECT_NE(Store().find("c=" + twenty + "\n"), std::string::npos);
}

// Many files of one folder asked together get what each gets asked alone, store missing too.
TEST_F(RevisionStore, QuestionsAskedTogetherGetTheAnswersOfQuestionsAskedAlone) {
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"a.c", "1.4"}, {"a.c", "1.1"}, {"e", ""}, {"e", "1.1"}, {"long", "1.2.3.4.5"}, {"long", "1.2.3.4.56"},
      {"branch", "1.4.2.3.2.2.1.1.4.12"}, {"branch", "1.4.2.3.2.2.1.1.4.1"}, {"zero", "1.1"}, {"zero", std::string("1.1\0x", 5)}, {"none", ""}, {"none", "1.1"}, {"A.C", "1.4"}};
  const auto answers = [&] {
    std::vector<TRevisionQuestion> questions;
    for (const auto& [key, revision] : asked) questions.push_back({key, revision});
    FStores.AnswerIsCurrent(*MirrorFolderAt(FDir.Path() + "/"), questions);
    std::vector<bool> current;
    for (const auto& question : questions) current.push_back(question.FCurrent);
    return current;
  };
  const auto alone = [&] {
    std::vector<bool> current;
    for (const auto& [key, revision] : asked) current.push_back(Holds(key, revision));
    return current;
  };
  EXPECT_EQ(answers(), std::vector<bool>(asked.size(), false));
  WriteFileBytes(File("Pelmor.ini"),
                 std::string("[rev]\na.c=1.4\ne=\nlong=1.2.3.4.56\nbranch=1.4.2.3.2.2.1.1.4.12\nzero=1.1\0x\n", 72));
  FStores.clear();
  EXPECT_EQ(answers(), alone());
  EXPECT_EQ(answers(), (std::vector<bool>{true, false, true, false, false, true, true, false, true, false, false, false, false}));
}

TEST_F(RevisionStore, NamesDifferingInCaseAreTwoEntries) {
  Record("Readme", "1.1");
  EXPECT_FALSE(Holds("README", "1.1"));
  Record("README", "1.2");
  Record("Readme", "1.3");
  EXPECT_EQ(Store(), "[rev]\nReadme=1.3\nREADME=1.2\n");
  EXPECT_TRUE(Holds("Readme", "1.3"));
  EXPECT_TRUE(Holds("README", "1.2"));
  EXPECT_FALSE(Holds("readme", "1.2"));
  // The key is the name as decoded, whatever the file on disk is called.
  FStores.StoreRevision(Entry("caf\xE9.txt", "1.1", "", "caf\xC3\xA9.txt"));
  EXPECT_TRUE(FStores.IsCurrent(Entry("caf\xE9.txt", "1.1", "", "caf\xC3\xA9.txt")));
  EXPECT_FALSE(Holds("caf\xC3\xA9.txt", "1.1"));
  EXPECT_NE(Store().find("\ncaf\xE9.txt=1.1\n"), std::string::npos);
}

// Each crawl starts with the store cache cleared, as clear() does here.
TEST_F(RevisionStore, SeesWhatAnotherProgramWroteBetweenCrawls) {
  Record("a.c", "1.1");
  ASSERT_TRUE(Holds("a.c", "1.1"));
  WriteFileBytes(File("Pelmor.ini"), "[REV]\r\n a.c = 1.7\r\n");
  FStores.clear();
  EXPECT_TRUE(Holds("a.c", "1.7"));
  Record("b", "2");
  EXPECT_EQ(Store(), "[REV]\r\n a.c = 1.7\r\nb=2\n");
  std::filesystem::remove(File("Pelmor.ini"));
  FStores.clear();
  EXPECT_FALSE(Holds("a.c", "1.7"));
}

// A store read ahead (while a listing arrives) answers as read when left alone, and one
// edited by another program before its first question is read again.
TEST_F(RevisionStore, AStoreReadAheadIsNeverTrustedOverWhatIsOnDisk) {
  WriteFileBytes(File("Pelmor.ini"), "[rev]\na.c=1.1\n");
  std::filesystem::create_directory(File("sub"));
  WriteFileBytes(File("sub/Pelmor.ini"), "[rev]\na.c=1.22\n");
  FStores.clear();
  FStores.ReadAhead(*MirrorFolderAt(FDir.Path() + "/"));
  FStores.ReadAhead(*MirrorFolderAt(FDir.Path() + "/sub/"));
  WriteFileBytes(File("sub/Pelmor.ini"), "[rev]\na.c=1.333\n");
  EXPECT_TRUE(Holds("a.c", "1.1"));
  EXPECT_TRUE(FStores.IsCurrent(Entry("a.c", "1.333", "sub")));
  EXPECT_FALSE(FStores.IsCurrent(Entry("a.c", "1.22", "sub")));
}

TEST_F(RevisionStore, ALineEndInAValueIsNeverWritten) {
  Record("a.c", "1.1");
  Record("b.c", "1.2\r\n[rev]\r\nc.c=9");
  Record("c\nd", "1");
  EXPECT_EQ(Store(), "[rev]\na.c=1.1\n");
  EXPECT_FALSE(Holds("c.c", "9"));
}

TEST_F(RevisionStore, AFailedWriteLeavesTheStoreAsItWas) {
  Record("a.c", "1.1");
  if (const auto problem = MountReadOnly(FDir.Path()); !problem.empty()) GTEST_SKIP() << problem;
  Record("a.c", "1.2");
  Record("b.c", "1.2");
  Unmount(FDir.Path());
  EXPECT_EQ(Store(), "[rev]\na.c=1.1\n");
  EXPECT_FALSE(Holds("a.c", "1.2"));
}

TEST_F(RevisionStore, ATornAppendNeverMatches) {
  Record("a.c", "1.1");
  // What a crash in the middle of appending "b.c=1.12" could leave.
  WriteFileBytes(File("Pelmor.ini"), Store() + "b.c=1.1");
  EXPECT_FALSE(Holds("b.c", "1.12"));
  Record("d.c", "2");
  EXPECT_TRUE(Holds("d.c", "2"));
  EXPECT_TRUE(Holds("a.c", "1.1"));
}

// Many lines written at once leave each store exactly as the same lines written one by one:
// new keys, a replaced and a repeated key, a line that may not be written, lines of two
// folders in turn, over stores as a crawl finds them (none, cached, ending in CR LF or in no
// line end, another section last, edited on disk after it was cached).
TEST_F(RevisionStore, LinesWrittenTogetherGiveTheStoreLinesWrittenOneByOneGive) {
  struct TCase {
    const char* FStart;  // nullptr: no store
    const char* FEditedOnDisk;  // written after the store was cached, nullptr: left alone
  };
  const TCase cases[] = {
      {nullptr, nullptr},
      {"[rev]\na.c=1.1\n", nullptr},
      {"[rev]\r\na.c=1.1\r\n", nullptr},
      {"[rev]\na.c=1.1", nullptr},
      {"[rev]\na.c=1.1\n[other]\nx=1\n", nullptr},
      {"[rev]\na.c=1.1\n", "[rev]\na.c=1.9\nz=3\n"},
  };
  const std::pair<const char*, const char*> lines[] = {
      {"b.c", "1.2"}, {"c.c", "1.3"}, {"a.c", "1.4"}, {"b.c", "1.5"},
      {"d\n.c", "1"}, {"e", ""}, {"f.c", "1.6"}, {"g.c", "1.7"},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row);
    const std::string folders[] = {"seq" + std::to_string(row), "seq" + std::to_string(row) + "b",
                                   "all" + std::to_string(row), "all" + std::to_string(row) + "b"};
    ++row;
    for (const auto& folder : folders) {
      std::filesystem::create_directory(File(folder));
      if (c.FStart) WriteFileBytes(File(folder + "/Pelmor.ini"), c.FStart);
      // Cached as a crawl's first question about the folder caches it.
      FStores.IsCurrent(Entry("a.c", "1.1", folder));
      if (c.FEditedOnDisk) WriteFileBytes(File(folder + "/Pelmor.ini"), c.FEditedOnDisk);
    }
    // Lines 0-2 and 5-7 go to the first folder of a pair, 3-4 to the second.
    const auto folderOf = [](int i, const std::string& first, const std::string& second) {
      return i < 3 || i > 4 ? first : second;
    };
    std::vector<TFileEntry> together;
    for (int i = 0; i < 8; ++i) {
      const auto& [key, revision] = lines[i];
      FStores.StoreRevision(Entry(key, revision, folderOf(i, folders[0], folders[1])));
      together.push_back(Entry(key, revision, folderOf(i, folders[2], folders[3])));
    }
    FStores.StoreRevisions(together);
    for (int pair = 0; pair < 2; ++pair) {
      const std::string oneByOne = ReadFileBytes(File(folders[pair] + "/Pelmor.ini"));
      EXPECT_EQ(ReadFileBytes(File(folders[2 + pair] + "/Pelmor.ini")), oneByOne) << pair;
      EXPECT_NE(oneByOne.find("=1."), std::string::npos) << pair;
    }
    EXPECT_TRUE(FStores.IsCurrent(Entry("g.c", "1.7", folders[2])));
    EXPECT_TRUE(FStores.IsCurrent(Entry("b.c", "1.5", folders[3])));
  }
}

}  // namespace
