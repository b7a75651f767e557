#include <gtest/gtest.h>

#include "platform/profile_format.h"

namespace {

TEST(ProfileText, FindsKeysWithoutRegardToLetterCase) {
  const TProfileText text("[other]\na.c=9\n[REV]\r\n A.c = 1.4 \r\nb=\n;c=1\nd=1=2\n");
  EXPECT_EQ(text.Find("rev", "a.c"), "1.4");
  EXPECT_EQ(text.Find("Rev", "A.C"), "1.4");
  EXPECT_EQ(text.Find("rev", "b"), "");
  EXPECT_EQ(text.Find("rev", ";c"), "1");
  EXPECT_EQ(text.Find("rev", "d"), "1=2");
  EXPECT_EQ(text.Find("other", "a.c"), "9");
  EXPECT_FALSE(text.Find("rev", "missing"));
  EXPECT_FALSE(text.Find("none", "a.c"));
}

TEST(ProfileText, SetReplacesOrAddsAtTheEndOfTheSection) {
  TProfileText text("[rev]\na=1\n[x]\nk=v\n");
  text.Set("rev", "A", "2");
  text.Set("rev", "b", "3");
  text.Set("new", "c", "4");
  EXPECT_EQ(text.Render(), "[rev]\na=2\nb=3\n[x]\nk=v\n[new]\nc=4\n");
  TProfileText empty("");
  empty.Set("rev", "a.c", "1.1");
  EXPECT_EQ(empty.Render(), "[rev]\na.c=1.1\n");
  TProfileText crLf("[rev]\r\n A.c = 1\r\n");
  crLf.Set("rev", "a.C", "2");
  EXPECT_EQ(crLf.Render(), "[rev]\r\nA.c=2\r\n");
}

TEST(ProfileText, AppendsInPlaceOnlyWhenThatIsTheSameFile) {
  struct TCase {
    const char* FText;
    bool FAppends;
  };
  const TCase cases[] = {
      {"[rev]\na=1\n", true},     {"[rev]\n", true},  {"[rev]\r\na=1\r\n", true},       {"[rev]\na=1", false},
      {"[rev]\nb=1\n[x]\n", false}, {"[rev]\nb=1\n\n", false}, {"[rev]\nnew=1\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TProfileText text(c.FText);
    const auto appendix = text.AppendixFor("rev", "new", "2");
    EXPECT_EQ(appendix.has_value(), c.FAppends) << c.FText;
    if (!appendix) continue;
    const std::string appended = std::string(c.FText) + *appendix;
    text.Set("rev", "new", "2");
    EXPECT_EQ(appended, text.Render()) << c.FText;
  }
}

TEST(ProfileLine, IsWrittenOnlyWhenItReadsBackAsWritten) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"a.c", "1.4", true},  {"a.c", "", true},      {"a.c", "1\r\n[rev]", false},
      {"a\nb", "1", false},  {"a=b", "1", false},    {" a", "1", false},
      {"a", "1 ", false},    {"[a", "b]", false},    {"", "1", false},
      {"[x]", "1", true},    {";c", "1", true},
  };
  for (const auto& [key, value, faithful] : cases)
    EXPECT_EQ(IsFaithfulProfileLine(key, value), faithful) << key << "=" << value;
}

}  // namespace
