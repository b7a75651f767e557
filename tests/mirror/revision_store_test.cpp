// The per-directory revision store, on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mirror/revision_store.h"
#include "platform/profile.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

class RevisionStore : public testing::Test {
protected:
  std::string File(const std::string& name) const { return FDir.Path() + "/" + name; }
  std::string Store() const { return ReadFileBytes(File("Pelmor.ini")); }
  TTempDir FDir;
};

TEST_F(RevisionStore, WithoutAStoreOnlyTheEmptyRevisionIsCurrent) {
  EXPECT_FALSE(IsCurrent(File("a.c"), "1.1"));
  EXPECT_TRUE(IsCurrent(File("a.c"), ""));
  EXPECT_FALSE(std::filesystem::exists(File("Pelmor.ini")));
}

TEST_F(RevisionStore, RecordsEachFileAndReplacesItsValue) {
  StoreRevision(File("a.c"), "1.1");
  StoreRevision(File("b.h"), "1.2");
  StoreRevision(File("a.c"), "1.4");
  StoreRevision(File("e"), "");
  EXPECT_EQ(Store(), "[rev]\na.c=1.4\nb.h=1.2\ne=\n");
  EXPECT_TRUE(IsCurrent(File("a.c"), "1.4"));
  EXPECT_FALSE(IsCurrent(File("a.c"), "1.1"));
  EXPECT_TRUE(IsCurrent(File("e"), ""));
  EXPECT_FALSE(IsCurrent(File("e"), "1.1"));
}

TEST_F(RevisionStore, ReadsBackNineBytesAtMost) {
  StoreRevision(File("a"), "1.2.3.4.5");
  StoreRevision(File("b"), "1.2.3.4.56");
  EXPECT_TRUE(IsCurrent(File("a"), "1.2.3.4.5"));
  EXPECT_FALSE(IsCurrent(File("b"), "1.2.3.4.56"));
  EXPECT_TRUE(IsCurrent(File("b"), "1.2.3.4.5"));
  EXPECT_NE(Store().find("b=1.2.3.4.56\n"), std::string::npos);
}

TEST_F(RevisionStore, NamesDifferingInCaseShareOneEntry) {
  StoreRevision(File("Readme"), "1.1");
  EXPECT_TRUE(IsCurrent(File("README"), "1.1"));
  StoreRevision(File("README"), "1.2");
  EXPECT_EQ(Store(), "[rev]\nReadme=1.2\n");
  EXPECT_FALSE(IsCurrent(File("readme"), "1.1"));
}

TEST_F(RevisionStore, AnEmptyFileNameWithAnEmptyRevisionIsCurrent) {
  EXPECT_TRUE(IsCurrent(File(""), ""));
  EXPECT_FALSE(IsCurrent(File(""), "1.1"));
}

// Each crawl starts a new round of the store cache, as RevalidateProfileCache() does here.
TEST_F(RevisionStore, SeesWhatAnotherProgramWroteBetweenCrawls) {
  StoreRevision(File("a.c"), "1.1");
  ASSERT_TRUE(IsCurrent(File("a.c"), "1.1"));
  WriteFileBytes(File("Pelmor.ini"), "[rev]\r\nA.C = 1.7\r\n");
  RevalidateProfileCache();
  EXPECT_TRUE(IsCurrent(File("a.c"), "1.7"));
  StoreRevision(File("b"), "2");
  EXPECT_EQ(Store(), "[rev]\r\nA.C = 1.7\r\nb=2\n");
  std::filesystem::remove(File("Pelmor.ini"));
  RevalidateProfileCache();
  EXPECT_FALSE(IsCurrent(File("a.c"), "1.7"));
}

TEST_F(RevisionStore, ALineEndInAValueIsNeverWritten) {
  StoreRevision(File("a.c"), "1.1");
  StoreRevision(File("b.c"), "1.2\r\n[rev]\r\nc.c=9");
  StoreRevision(File("c\nd"), "1");
  EXPECT_EQ(Store(), "[rev]\na.c=1.1\n");
  EXPECT_FALSE(IsCurrent(File("c.c"), "9"));
}

TEST_F(RevisionStore, AFailedWriteLeavesTheStoreAsItWas) {
  StoreRevision(File("a.c"), "1.1");
  if (const auto problem = MountReadOnly(FDir.Path()); !problem.empty()) GTEST_SKIP() << problem;
  StoreRevision(File("a.c"), "1.2");
  StoreRevision(File("b.c"), "1.2");
  Unmount(FDir.Path());
  EXPECT_EQ(Store(), "[rev]\na.c=1.1\n");
  EXPECT_FALSE(IsCurrent(File("a.c"), "1.2"));
}

TEST_F(RevisionStore, ATornAppendNeverMatches) {
  StoreRevision(File("a.c"), "1.1");
  // What a crash in the middle of appending "b.c=1.12" could leave.
  WriteFileBytes(File("Pelmor.ini"), Store() + "b.c=1.1");
  EXPECT_FALSE(IsCurrent(File("b.c"), "1.12"));
  StoreRevision(File("d.c"), "2");
  EXPECT_TRUE(IsCurrent(File("d.c"), "2"));
  EXPECT_TRUE(IsCurrent(File("a.c"), "1.1"));
}

}  // namespace
