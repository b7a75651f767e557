#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/utf8_text.h"

namespace {

TEST(Utf8TextOf, KeepsUtf8AndReadsEveryOtherByteAsWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain-ASCII_1.txt", "plain-ASCII_1.txt"},
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"\x80\x9C\xFF", "\xE2\x82\xAC\xC5\x93\xC3\xBF"},
      // The five bytes the code page leaves out stand for the code points of their number.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      // Longest well-formed sequences of each length, and the highest code point.
      {"\xDF\xBF \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xDF\xBF \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      // Not UTF-8: overlong forms, a surrogate, past U+10FFFF, a stray continuation byte,
      // a sequence cut short by the end or by another byte. Each byte is taken alone.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"a\xA9", "a\xC2\xA9"},
      {"\xC3", "\xC3\x83"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      {"\xC3(\xC3\xA9", "\xC3\x83(\xC3\xA9"},
      {std::string("a\0b/c", 5), std::string("a\0b/c", 5)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Utf8TextOf(bytes), text) << testing::PrintToString(bytes);
    // What comes out is UTF-8 already, so it stays as it is.
    EXPECT_EQ(Utf8TextOf(text), text) << testing::PrintToString(bytes);
  }
}

// The other name of a file on disk: each character back to its one Windows-1252 byte.
TEST(Windows1252BytesOf, GivesTheBytesThatReadBackAsTheText) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"caf\xC3\xA9.txt", "caf\xE9.txt"},
      {"\xE2\x82\xAC\xC5\x93\xC3\xBF", "\x80\x9C\xFF"},
      {"\xC2\x81\xC2\x9D", "\x81\x9D"},
      {"plain.txt", "plain.txt"},
      // "\xC3\xA9" as the two characters of its bytes: they read back as one.
      {"\xC3\x83\xC2\xA9", std::nullopt},
      {"\xE4\xB8\xAD.txt", std::nullopt},  // no such byte
      {"caf\xE9.txt", std::nullopt},         // not UTF-8
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(Windows1252BytesOf(text), bytes) << testing::PrintToString(text);
}

}  // namespace
