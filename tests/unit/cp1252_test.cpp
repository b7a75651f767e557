/*
 * Checks the conversion of Windows-1252 bytes to UTF-8, including an undefined byte and an
 * embedded NUL.
 */
#include <gtest/gtest.h>

#include "platform/cp1252.h"

namespace {

TEST(Cp1252, ConvertsTheMessagesBytes) {
  // The literal is split because a hex escape would otherwise swallow the "c" of "criture" as
  // another digit.
  EXPECT_EQ(Cp1252ToUtf8("erreur d'\xE9" "criture"), "erreur d'\xC3\xA9" "criture");
  EXPECT_EQ(Cp1252ToUtf8("\x80 \x9C \xFF"), "\xE2\x82\xAC \xC5\x93 \xC3\xBF");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
