#include <gtest/gtest.h>

#include <string>

#include "http/line_buffer.h"

namespace {

TEST(FindDelimiter, FindsTheFirstOccurrence) {
  struct TCase {
    std::string FBuffer, FDelimiter;
    std::optional<std::size_t> FAt;
  };
  const TCase cases[] = {
      {"abc\r\ndef\r\n", "\r\n", 3}, {"\r\n", "\r\n", 0}, {"abc\r", "\r\n", std::nullopt},
      {"a\nb\n", "\n", 1},           {"", "\n", std::nullopt}, {std::string("a\0b\n", 4), "\n", 3},
  };
  for (const auto& c : cases) {
    std::size_t searched = 0;
    EXPECT_EQ(FindDelimiter(c.FBuffer, c.FDelimiter, searched), c.FAt) << c.FBuffer;
  }
}

TEST(FindDelimiter, ResumesWhereItStoppedAndCatchesASplitDelimiter) {
  std::string buffer = "status line\r";
  std::size_t searched = 0;
  EXPECT_FALSE(FindDelimiter(buffer, "\r\n", searched));
  EXPECT_EQ(searched, buffer.size());
  buffer += "\nrest";
  EXPECT_EQ(FindDelimiter(buffer, "\r\n", searched), 11u);
}

TEST(FindDelimiter, DoesNotSearchAgainWhatItHasSearched) {
  // A delimiter planted in the part already reported as searched is not seen again: proof
  // that the search starts near the old end rather than at the front.
  std::string buffer(100, 'x');
  std::size_t searched = 0;
  ASSERT_FALSE(FindDelimiter(buffer, "\n", searched));
  buffer[10] = '\n';
  buffer += "yy\n";
  EXPECT_EQ(FindDelimiter(buffer, "\n", searched), 102u);
}

}  // namespace
