// What the user is shown of the engine's bytes: the engine's Windows-1252 messages and a
// server's UTF-8 names both read right, and no byte reaches a terminal as a control or
// breaks a line.
#include <gtest/gtest.h>

#include "platform/visible_text.h"

namespace {

TEST(VisibleText, ReadsEachByteAsUtf8OrWindows1252AndShowsControlsAsEscapes) {
  struct TCase {
    std::string FBytes;
    std::string FShown;
  };
  const TCase cases[] = {
      {">> /m/a.c?rev=1.4", ">> /m/a.c?rev=1.4"},
      {"", ""},
      // The engine's own messages, and a server's names in either encoding.
      {"erreur d'\xE9" "criture", "erreur d'\xC3\xA9" "criture"},
      {"-- /m/caf\xC3\xA9.txt", "-- /m/caf\xC3\xA9.txt"},
      {"\xE9\xC3\xA9|\xF0\x9F\x98\x80|\xE4\xB8\xAD", "\xC3\xA9\xC3\xA9|\xF0\x9F\x98\x80|\xE4\xB8\xAD"},
      {"\x80\x9C\x9F\xA0\xFF", "\xE2\x82\xAC\xC5\x93\xC5\xB8\xC2\xA0\xC3\xBF"},
      // C0 controls and DEL: a CR cannot return over a line, an escape cannot clear the screen.
      {"!! /x\r-- /y", "!! /x\\x0D-- /y"},
      {"a\x1B[2Jb\x1B]0;t\x07", "a\\x1B[2Jb\\x1B]0;t\\x07"},
      {std::string("\0\t\n\x1F\x7F", 5), "\\x00\\x09\\x0A\\x1F\\x7F"},
      // C1 controls: written in UTF-8, and the five bytes Windows-1252 leaves unassigned.
      {"\xC2\x80\xC2\x9B" "2J\xC2\x9F", "\\u0080\\u009B2J\\u009F"},
      {"\x81\x8D\x8F\x90\x9D", "\\u0081\\u008D\\u008F\\u0090\\u009D"},
      // Line and paragraph separators, which a text control breaks lines at; their neighbours stay.
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7\xE2\x80\xAA", "a\\u2028b\\u2029c\xE2\x80\xA7\xE2\x80\xAA"},
      // Not UTF-8: overlong, surrogate, beyond U+10FFFF, cut short, a lone continuation byte.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xF4\x90\x80\x80", "\xC3\xB4\\u0090\xE2\x82\xAC\xE2\x82\xAC"},
      {"x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},
      {"\xC3\xA9\xA9", "\xC3\xA9\xC2\xA9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.FBytes));
    EXPECT_EQ(VisibleText(c.FBytes), c.FShown);
  }
}

TEST(VisibleText, PlainAsciiIsExactlyThePrintableBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string text = "ab" + std::string(1, static_cast<char>(b)) + "cd";
    EXPECT_EQ(IsPlainAscii(text), b >= 0x20 && b <= 0x7E) << b;
  }
  EXPECT_TRUE(IsPlainAscii(""));
}

}  // namespace
