// Where the mirror goes when no folder is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/mirror_folder.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

// An absolute data home wins, then an absolute home folder with .local/share added. With neither,
// the result is an empty string, which callers have to tell apart from a folder. Both values come
// in as arguments, so the environment is not touched here.
TEST(MirrorFolder, UserFolderFollowsTheDataHomeRules) {
  struct TCase {
    const char* FXdg;
    const char* FHome;
    const char* FFolder;
  };
  const TCase cases[] = {
      {"/x/data", "/home/u", "/x/data/pelmor"},
      {"/x/data/", "/home/u", "/x/data/pelmor"},
      {nullptr, "/home/u", "/home/u/.local/share/pelmor"},
      {"", "/home/u/", "/home/u/.local/share/pelmor"},
      {"relative/data", "/home/u", "/home/u/.local/share/pelmor"},  // a relative one is ignored
      {nullptr, nullptr, ""},
      {"data", "home", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.FXdg ? c.FXdg : "(unset)") << " / " << (c.FHome ? c.FHome : "(unset)"));
    EXPECT_EQ(UserMirrorFolder(c.FXdg, c.FHome), c.FFolder);
  }
}

TEST(MirrorFolder, GivenFolderBecomesAbsoluteWithoutTrailingSeparator) {
  EXPECT_EQ(MirrorRootFrom("/a/b/"), "/a/b");
  EXPECT_EQ(MirrorRootFrom("/a/./c/../b"), "/a/b");
  // The root is nothing but a separator, so removing the trailing one leaves an empty string.
  EXPECT_EQ(MirrorRootFrom("/"), "");
  EXPECT_EQ(MirrorRootFrom("rel"), (std::filesystem::current_path() / "rel").string());
}

// Sets (or, with nullptr, unsets) an environment variable for one test.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const char* value) : FName(name) {
    // The old value is copied because a later setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) FOld = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An empty optional means the variable was unset before, which is not the same as set to "".
  // Nested instances unwind in reverse order, so each one puts back what the one outside it had
  // set.
  ~TScopedEnv() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(MirrorFolder, ProgramFolderWhileWritableOtherwiseTheUserFolderMadeOnFirstUse) {
  TTempDir top;
  const std::string program = top.Path() + "/bin";
  const std::string data = top.Path() + "/data";
  std::filesystem::create_directories(program);
  TScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  EXPECT_EQ(DefaultMirrorRoot(program), program);
  // While the program folder is writable, merely asking for the root must not create the user's
  // folder.
  EXPECT_FALSE(std::filesystem::exists(data));

  // Permission bits do not stop root: a read-only mount does.
  if (const std::string problem = MountReadOnly(program); !problem.empty())
    GTEST_SKIP() << "cannot make a read-only folder here: " << problem;
  EXPECT_EQ(DefaultMirrorRoot(program), data + "/pelmor");
  EXPECT_TRUE(std::filesystem::is_directory(data + "/pelmor"));

  {
    // With both variables unset there is no user folder to fall back on. The block's end puts the
    // earlier data folder back.
    TScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    TScopedEnv noHome("HOME", nullptr);
    EXPECT_THROW(DefaultMirrorRoot(program), std::runtime_error);
  }
  // A data folder that cannot be made is said, not ignored.
  TScopedEnv underReadOnly("XDG_DATA_HOME", program.c_str());
  EXPECT_THROW(DefaultMirrorRoot(program), std::runtime_error);
  // The checks above are EXPECT, not ASSERT, so a failed one still gets here. Entries under a
  // read-only mount cannot be removed, so the mount has to go before the temporary folder does.
  Unmount(program);
}

TEST(MirrorFolder, ASystemProgramFolderIsNeverTheMirrorEvenForRoot) {
  TTempDir top;
  // The temporary string may die after this statement, since setenv copies the value.
  TScopedEnv xdg("XDG_DATA_HOME", (top.Path() + "/data").c_str());
  for (const char* folder : {"/usr/bin", "/usr/bin/", "/usr/local/bin", "/bin", "/usr/games"})
    EXPECT_EQ(DefaultMirrorRoot(folder), top.Path() + "/data/pelmor") << folder;
  // Only the listed folders themselves count: neither a folder below one, such as /usr/bin/tools,
  // nor the parent /usr is taken for a system program folder.
  for (const char* folder : {"/usr/bin/tools", "/opt/pelmor/bin", "/usr"}) EXPECT_FALSE(IsSystemProgramFolder(folder)) << folder;
}

}  // namespace
