// Pure checks on the lines of a response head.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// True when the status line lets the body through: "200" occurs anywhere in it.
bool StatusLinePasses(std::string_view statusLine);
// The value of a "Content-Length:" header line (name in any letter case); empty when the
// line is another header or its value is not a plain decimal number.
std::optional<std::uint64_t> ContentLengthOf(std::string_view headerLine);
// For a "Transfer-Encoding:" header line (name in any letter case): true when its last
// coding is "chunked" (any letter case), false for other codings; empty for another header.
std::optional<bool> ChunkedOf(std::string_view headerLine);
// True for a "Connection:" header line whose comma-separated list holds the token "close"
// (in any letter case).
bool AsksToClose(std::string_view headerLine);
// True when the status line is HTTP/1.1 (or a later 1.x): the server may keep the
// connection open after the response.
bool IsPersistentVersion(std::string_view statusLine);
// True when the status line is a redirect we may follow: "HTTP/" and a version, one space,
// then the code 301 or 302 ending the line or followed by a space.
bool IsRedirectStatus(std::string_view statusLine);
// The value of a "Location:" header line (name in any letter case), without the white space
// around it; empty when the line is another header or the value is empty.
std::optional<std::string> LocationOf(std::string_view headerLine);
