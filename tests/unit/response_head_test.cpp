#include <gtest/gtest.h>

#include "http/response_head.h"

namespace {

TEST(StatusLine, PassesWhenTwoHundredOccursAnywhere) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTP/1.1 200 OK", true},         {"HTTP/1.0 200", true},
      {"HTTP/1.0 404 Not Found", false}, {"HTTP/1.1 301 Moved Permanently", false},
      {"", false},                       {"HTTP/1.1 500 error 2001", true},
      {"HTTP/1.1 302 Found", false},     {"garbage 1200", true},
  };
  for (const auto& [line, passes] : cases) EXPECT_EQ(StatusLinePasses(line), passes) << line;
}

TEST(ContentLength, ReadsTheHeaderInAnyLetterCase) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"Content-Length: 38", 38},   {"content-length:0", 0},      {"CONTENT-LENGTH:  12 ", 12},
      {"Content-Type: text/plain", std::nullopt}, {"Content-Length: -1", std::nullopt},
      {"Content-Length: 12abc", std::nullopt},    {"Content-Length:", std::nullopt},
      {"X-Content-Length: 5", std::nullopt},
  };
  for (const auto& [line, length] : cases) EXPECT_EQ(ContentLengthOf(line), length) << line;
}

}  // namespace
