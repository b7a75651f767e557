// Temporary files named only at commit: nothing of them shows in the folder before, they
// replace an existing target whole, and one that is dropped leaves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/temp_file.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteText(const TTempFile& temp, const std::string& text) {
  return write(temp.Fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST(TempFileNamedAtCommit, TakesANewOrAnExistingTargetWholeAndLeavesNothingElse) {
  TTempDir dir;
  const std::string target = dir.Path() + "/a.c";
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing target" : "a new target");
    if (existing) WriteFileBytes(target, "the old copy");
    TTempFile temp(target, "part", TTempNaming::AtCommit);
    ASSERT_TRUE(temp.IsOpen());
    ASSERT_TRUE(WriteText(temp, existing ? "second" : "first"));
    // Without a name where the system allows it; where not, under a temporary name.
    const std::vector<std::string> before =
        temp.Name().empty() ? std::vector<std::string>{} : std::vector<std::string>{std::filesystem::path(temp.Name()).filename().string()};
    std::vector<std::string> expected = before;
    if (existing) expected.insert(expected.begin(), "a.c");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.Path()), expected);
    ASSERT_TRUE(temp.CommitAs(target));
    EXPECT_EQ(ReadFileBytes(target), existing ? "second" : "first");
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.c"});
  }
}

TEST(TempFileNamedAtCommit, ADroppedOneLeavesTheFolderAsItWas) {
  TTempDir dir;
  WriteFileBytes(dir.Path() + "/a.c", "kept");
  {
    TTempFile temp(dir.Path() + "/a.c", "part", TTempNaming::AtCommit);
    ASSERT_TRUE(temp.IsOpen());
    ASSERT_TRUE(WriteText(temp, "never committed"));
  }
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.c"});
  EXPECT_EQ(ReadFileBytes(dir.Path() + "/a.c"), "kept");
  // A folder that is not there gives no file at all.
  EXPECT_FALSE(TTempFile(dir.Path() + "/gone/b.c", "part", TTempNaming::AtCommit).IsOpen());
}

}  // namespace
