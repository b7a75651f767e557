// The window's text conversions: what the user types becomes the engine's Windows-1252
// bytes, and what the engine hands the window is shown as the user should read it.
#include <gtest/gtest.h>

#include "app/cp1252_text.h"

namespace {

TEST(WindowText, TypedTextBecomesWindows1252AndComesBack) {
  struct TCase {
    const char* FUtf8;
    std::string FBytes;
    const char* FBack;  // what the window shows of FBytes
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
    EXPECT_EQ(ToVisibleQString(c.FBytes).toStdString(), c.FBack);
  }
}

TEST(WindowText, EngineBytesAreShownWithTheirControlsVisible) {
  struct TCase {
    std::string FBytes;
    const char* FShown;
  };
  const TCase cases[] = {
      {">> /m/a.c?rev=1.4", ">> /m/a.c?rev=1.4"},
      {"-- /m/caf\xC3\xA9.txt", "-- /m/café.txt"},
      {"erreur d'\xE9" "criture", "erreur d'écriture"},
      {"!! /m/x\r\x1B[2J", "!! /m/x\\x0D\\x1B[2J"},
      {"\x81\xC2\x9B", "\\u0081\\u009B"},
      {">> /a\xE2\x80\xA9-- /fake", ">> /a\\u2029-- /fake"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ToVisibleQString(c.FBytes).toStdString(), c.FShown);
}

}  // namespace
