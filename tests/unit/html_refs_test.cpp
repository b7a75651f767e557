/*
 * Checks DecodeHtmlRefs from both sides: the references it turns into UTF-8 text, and the input it
 * must hand back byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "crawl/listing/html_refs.h"

namespace {

TEST(DecodeHtmlRefs, DecodesTheReferencesLinksUse) {
  // Numbers come out as UTF-8, so 233 gives two bytes and 0x1F600 four.
  const std::pair<std::string, std::string> cases[] = {
      {"a.c?revision=1.4&amp;view=markup", "a.c?revision=1.4&view=markup"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"a&#38;b &#x26; &#X26;", "a&b & &"},
      {"&#0038;", "&"},
      {"caf&#233;", "caf\xC3\xA9"},
      {"&#x20AC;&#x1F600;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // Decoded once: what a reference produced is not read again.
      {"&amp;amp;", "&amp;"},
      {"&amp;#38;", "&#38;"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(DecodeHtmlRefs(text), decoded) << text;
}

TEST(DecodeHtmlRefs, LeavesEverythingElseAsWritten) {
  // Some are well formed but name no character: zero, the surrogate 0xD800, and 0x110000, one past
  // the last code point.
  for (const char* text : {"", "plain", "&", "a&b", "&amp", "&AMP;", "&nbsp;", "&eacute;",
                           "&#;", "&#x;", "&#0;", "&#xD800;", "&#x110000;", "&#12a;",
                           "&#99999999999999999999;", "&&", "&;", "x&"}) {
    EXPECT_EQ(DecodeHtmlRefs(text), text) << text;
  }
  // A failed reference does not hide a good one right after its "&".
  EXPECT_EQ(DecodeHtmlRefs("&&amp;"), "&&");
  // The explicit length keeps the NUL, where the literal alone would end.
  EXPECT_EQ(DecodeHtmlRefs(std::string("a\0&lt;", 6)), std::string("a\0<", 3));
}

}  // namespace
