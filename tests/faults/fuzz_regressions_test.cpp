// Inputs the fuzz targets once found handled wrongly, kept as ordinary cases.
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/profile_format.h"
#include "tests/support/temp_dir.h"

namespace {

// A store whose last line ends in a lone CR (a CR LF cut short, or an editor's): the CR
// was kept in that entry's value, which then changed as soon as any key was added after it.
TEST(FoundByFuzzing, ALoneCrAtTheEndOfAStoreEndsTheLineAndSurvivesANewKey) {
  const std::string store = "[rev]\nREADME=1.3\r";
  TProfileText text(store);
  EXPECT_EQ(text.Render(), store);
  EXPECT_EQ(text.Find("rev", "README"), "1.3");
  text.Set("rev", "a.c", "1.4");
  const TProfileText reread(text.Render());
  EXPECT_EQ(reread.Find("rev", "README"), "1.3");
  EXPECT_EQ(reread.Find("rev", "a.c"), "1.4");

  TTempDir folder;
  const std::string file = folder.Path() + "/Pelmor.ini";
  WriteFileBytes(file, store);
  TProfileCache cache;
  char value[10];
  cache.GetPrivateProfileString("rev", "README", "", value, sizeof value, file);
  EXPECT_STREQ(value, "1.3");
  ASSERT_TRUE(cache.WritePrivateProfileString("rev", "a.c", "1.4", file));
  cache.GetPrivateProfileString("rev", "README", "", value, sizeof value, file);
  EXPECT_STREQ(value, "1.3");
  EXPECT_EQ(ReadFileBytes(file), "[rev]\nREADME=1.3\r\na.c=1.4\n");
}

}  // namespace
