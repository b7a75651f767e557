#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile_format.h"
#include "platform/profile_index.h"

namespace {

TEST(ProfileText, FoldsSectionNamesButComparesKeysByteForByte) {
  const TProfileText text("[other]\na.c=9\n[REV]\r\n A.c = 1.4 \r\na.c=1.1\nb=\n;c=1\nd=1=2\n");
  EXPECT_EQ(text.Find("rev", "A.c"), "1.4");
  EXPECT_EQ(text.Find("Rev", "a.c"), "1.1");
  EXPECT_FALSE(text.Find("rev", "A.C"));
  EXPECT_EQ(text.Find("rev", "b"), "");
  EXPECT_EQ(text.Find("rev", ";c"), "1");
  EXPECT_EQ(text.Find("rev", "d"), "1=2");
  EXPECT_EQ(text.Find("other", "a.c"), "9");
  EXPECT_FALSE(text.Find("rev", "missing"));
  EXPECT_FALSE(text.Find("none", "a.c"));
}

TEST(ProfileText, SetReplacesOrAddsAtTheEndOfTheSection) {
  TProfileText text("[rev]\na=1\n[x]\nk=v\n");
  text.Set("REV", "a", "2");
  text.Set("rev", "A", "3");
  text.Set("new", "c", "4");
  EXPECT_EQ(text.Render(), "[rev]\na=2\nA=3\n[x]\nk=v\n[new]\nc=4\n");
  TProfileText empty("");
  empty.Set("rev", "a.c", "1.1");
  EXPECT_EQ(empty.Render(), "[rev]\na.c=1.1\n");
  TProfileText crLf("[rev]\r\n A.c = 1\r\n");
  crLf.Set("Rev", "A.c", "2");
  EXPECT_EQ(crLf.Render(), "[rev]\r\nA.c=2\r\n");
}

TEST(ProfileText, KeepsFindingEveryKeyAsSectionsGrowAndLinesMove) {
  // Both sections outgrow the room made when parsing; every key added to the first one moves
  // the second one's lines on.
  TProfileText text("[a]\nDup=first\n[b]\ndup=b\n");
  for (int i = 0; i < 600; ++i) {
    text.Set("b", "k" + std::to_string(i), "b" + std::to_string(i));
    text.Set("a", "k" + std::to_string(i), "a" + std::to_string(i));
  }
  text.Set("a", "Dup", "second");
  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(text.Find("A", "k" + std::to_string(i)), "a" + std::to_string(i)) << i;
    EXPECT_EQ(text.Find("B", "k" + std::to_string(i)), "b" + std::to_string(i)) << i;
  }
  EXPECT_EQ(text.Find("a", "Dup"), "second");
  EXPECT_EQ(text.Find("b", "dup"), "b");
  const std::string rendered = text.Render();
  EXPECT_EQ(rendered.substr(0, 21), "[a]\nDup=second\nk0=a0\n");
  EXPECT_NE(rendered.find("k599=a599\n[b]\ndup=b\nk0=b0\n"), std::string::npos);
  // A key written twice in a file is read from its first line.
  EXPECT_EQ(TProfileText("[s]\nk=1\nk=2\n").Find("s", "k"), "1");
}

TEST(ProfileText, AnswersAHintedQuestionAsTheIndexDoesInAnyOrder) {
  // Duplicates, a key of the same name in another section, a section header written twice,
  // and lines moved on by insertions: the line after the last answer must be taken only when
  // it is the one the index names.
  TProfileText text("[rev]\na=1\nb=2\nA=dup\nc=3\n[x]\nc=x\nd=4\n[rev]\nd=late\n");
  const std::vector<std::string> keys = {"a", "b", "A", "c", "d", "C", "B", "e", "a", "d"};
  TProfileText::TFindHint hint;
  const auto askAll = [&](const char* when) {
    for (const char* section : {"rev", "x", "REV"}) {
      for (const auto& key : keys) {
        EXPECT_EQ(text.Find(section, key, hint), text.Find(section, key)) << when << " " << section << " " << key;
      }
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      EXPECT_EQ(text.Find("rev", *it, hint), text.Find("rev", *it)) << when << " backwards " << *it;
  };
  askAll("as parsed");
  EXPECT_EQ(text.Find("rev", "b", hint), "2");
  EXPECT_EQ(text.Find("rev", "a", hint), "1");  // the line after "b" is a duplicate of "a"
  EXPECT_EQ(text.Find("rev", "c", hint), "3");
  EXPECT_EQ(text.Find("x", "c", hint), "x");
  EXPECT_EQ(text.Find("rev", "d", hint), "late");  // the line after [x]'s "c" is [x]'s "d"
  text.Set("rev", "e", "5");
  text.Set("rev", "a0", "6");
  text.Set("x", "c", "y");
  askAll("after writes");
  EXPECT_EQ(text.Find("rev", "e", hint), "5");
  EXPECT_EQ(text.Find("rev", "a0", hint), "6");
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

TEST(ProfileNames, SectionsFoldAsciiCapitalsOnlyAndKeysHashTheirBytesAtEveryPlaceOfAWord) {
  const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  // Every pair of bytes, at the start, the end and across the eight-byte steps of a name.
  for (const std::size_t at : {0, 7, 8, 12}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        std::string x(13, 'k'), y(13, 'K');
        x[at] = static_cast<char>(a);
        y[at] = static_cast<char>(b);
        const bool same = fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
        ASSERT_EQ(FoldedEqual(x, y), same) << at << " " << a << " " << b;
        y = x;
        y[at] = static_cast<char>(b);
        if (a != b) {
          ASSERT_NE(KeyHash(x), KeyHash(y)) << at << " " << a << " " << b;
        }
      }
    }
  }
  EXPECT_FALSE(FoldedEqual("a.c", "a.c "));
  // The zeros that fill a name's last word do not make it meet a name that holds them.
  EXPECT_NE(KeyHash("a"), KeyHash(std::string("a\0", 2)));
  EXPECT_NE(KeyHash(""), KeyHash(std::string(8, '\0')));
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
