#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/response_head.h"

namespace {

TEST(StatusLine, PassesOnlyWithTheCodeTwoHundred) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTP/1.1 200 OK", true},         {"HTTP/1.0 200", true},
      {"HTTP/1.0 404 Not Found", false}, {"HTTP/1.1 301 Moved Permanently", false},
      {"", false},                       {"HTTP/1.1 500 error 2001", false},
      {"HTTP/1.1 302 Found", false},     {"garbage 1200", false},
      {"HTTP/1.1 404 Not Found (was 200)", false}, {"200 OK", false},
      {"HTTP/1.1 2000 OK", false},       {"HTTP/1.1 20 OK", false},
      {"<html>HTTP/1.1 200 OK", false},  {"HTTP/1.1 204 No Content", false},
  };
  for (const auto& [line, passes] : cases) EXPECT_EQ(StatusLinePasses(line), passes) << line;
}

TEST(StatusLine, AnInterimAnswerIsAOneHundredCodeButASwitchOfProtocol) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTP/1.1 100 Continue", true}, {"HTTP/1.1 103 Early Hints", true}, {"HTTP/1.1 199", true},
      {"HTTP/1.1 101 Switching Protocols", false}, {"HTTP/1.1 200 OK", false}, {"100 Continue", false},
  };
  for (const auto& [line, interim] : cases) EXPECT_EQ(IsInterimStatus(line), interim) << line;
}

TEST(ContentLength, ReadsTheHeaderInAnyLetterCase) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"Content-Length: 38", 38},   {"content-length:0", 0},      {"CONTENT-LENGTH:  12 ", 12},
      {"Content-Type: text/plain", std::nullopt}, {"Content-Length: -1", std::nullopt},
      {"Content-Length: 12abc", std::nullopt},    {"Content-Length:", std::nullopt},
      {"X-Content-Length: 5", std::nullopt},        {"Content-Length: 42, 42", 42},
      {"Content-Length: 42, 43", std::nullopt},     {"Content-Length: +5", std::nullopt},
      {"Content-Length: 1 2", std::nullopt},        {"Content-Length: 18446744073709551616", std::nullopt},
      {"Content-Length: 5,", std::nullopt},
  };
  for (const auto& [line, length] : cases) EXPECT_EQ(ContentLengthOf(line), length) << line;
}

TEST(Coding, NamesEveryCodingThatChangesTheBodysBytes) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Content-Encoding: gzip", "gzip"},
      {"content-encoding: identity", std::nullopt},
      {"Content-Encoding:", std::nullopt},
      {"Transfer-Encoding: chunked", std::nullopt},
      {"Transfer-Encoding: gzip, chunked", "gzip, chunked"},
      {"Transfer-Encoding: chunked, gzip", "chunked, gzip"},
      {"Transfer-Encoding: Identity, CHUNKED", std::nullopt},
      {"Content-Type: text/plain", std::nullopt},
  };
  for (const auto& [line, coding] : cases) EXPECT_EQ(CodingOf(line), coding) << line;
}

// The code must follow the version after exactly one space and end at a space or the line's end,
// so 3010 is refused.
TEST(Redirect, FollowsOnlyThreeHundredOneAndTwoAsTheStatusCode) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTP/1.1 301 Moved", true},      {"HTTP/1.0 302 Found", true},
      {"HTTP/1.1 301", true},            {"HTTP/1.1 303 See Other", false},
      {"HTTP/1.1 307 Temporary", false}, {"HTTP/1.1 3010 x", false},
      {"HTTP/1.1 404 301", false},       {"xHTTP/1.1 301 Moved", false},
      {"HTTP/1.1  301 Moved", false},    {"", false},
  };
  for (const auto& [line, redirect] : cases) EXPECT_EQ(IsRedirectStatus(line), redirect) << line;
}

TEST(Redirect, ReadsTheLocationInAnyLetterCase) {
  // Outer blanks are trimmed and inner ones stay, as in "a b"; a value of blanks alone counts as
  // no location.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Location: /cgi-bin/viewvc.cgi/mod/", "/cgi-bin/viewvc.cgi/mod/"},
      {"location:http://h/x \t", "http://h/x"},
      {"LOCATION:  a b ", "a b"},
      {"Location:", std::nullopt},
      {"Location:   ", std::nullopt},
      {"Content-Location: /x", std::nullopt},
      {"Locations: /x", std::nullopt},
  };
  for (const auto& [line, location] : cases) EXPECT_EQ(LocationOf(line), location) << line;
}

TEST(Redirect, ALocationWithAControlCharacterIsMalformed) {
  const std::pair<std::string, bool> cases[] = {
      {"/cgi-bin/viewvc.cgi/mod/", true}, {"http://h/a b", true}, {"/a\rb/", false},
      {std::string("/a\0b", 4), false},  {"/a\tb", false},      {"/a\x7F", false},
      {"/caf\xC3\xA9/", true},
  };
  for (const auto& [location, wellFormed] : cases) EXPECT_EQ(IsWellFormedLocation(location), wellFormed) << location;
}

}  // namespace
