// The window's text conversions: what the user types becomes the engine's Windows-1252 bytes.
#include <gtest/gtest.h>

#include "app/cp1252_text.h"

namespace {

TEST(WindowText, TypedTextBecomesWindows1252AndComesBack) {
  struct TCase {
    const char* FUtf8;
    std::string FBytes;
    const char* FBack;  // what FromCp1252 makes of FBytes
  };
  const TCase cases[] = {
      {"http://h/mod/", "http://h/mod/", "http://h/mod/"},
      {"dépôt ÿ", "d\xE9p\xF4t \xFF", "dépôt ÿ"},
      {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
       "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"},
      // No byte for these: C1 controls, CJK, a character beyond the BMP (one '?', not two).
      {"\xC2\x80\xC2\x81|中|😀", "??|?|?", "??|?|?"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FUtf8);
    EXPECT_EQ(ToCp1252(QString::fromUtf8(c.FUtf8)), c.FBytes);
    EXPECT_EQ(FromCp1252(c.FBytes).toStdString(), c.FBack);
  }
  EXPECT_EQ(FromCp1252("\x81\x8D\x8F\x90\x9D").toStdString(), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
