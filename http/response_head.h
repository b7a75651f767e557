// Pure checks on the lines of a response head.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The code of a status line: "HTTP/" and a version, one space, then three digits ending the
// line or followed by a space; empty when the line is no status line.
std::optional<int> StatusCodeOf(std::string_view statusLine);
// True when the status line lets the body through: its code is 200.
bool StatusLinePasses(std::string_view statusLine);
// True for the status line of an interim answer that a final one follows: a 1xx code other
// than 101 (a switch of protocol, which is never asked for).
bool IsInterimStatus(std::string_view statusLine);
// True for a "Content-Length:" header line (name in any letter case), whatever its value.
bool IsContentLength(std::string_view headerLine);
// True for a "Content-Encoding:" header line (name in any letter case), whatever its value.
bool IsContentEncoding(std::string_view headerLine);
// The value of a "Content-Length:" header line: a plain decimal number, or a list of one
// number repeated ("42, 42"); empty when the line is another header or its value is not that.
std::optional<std::uint64_t> ContentLengthOf(std::string_view headerLine);
// The codings a "Content-Encoding:" or "Transfer-Encoding:" header line (name in any letter
// case) names that change the body's bytes, as written: every one but "identity", and but a
// Transfer-Encoding's last "chunked" (which the reader decodes itself). Empty when there are
// none or the line is another header.
std::optional<std::string> CodingOf(std::string_view headerLine);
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
// True when a Location value holds no control character (a bare CR, a zero byte, a tab, DEL):
// such a value is no address, and reading it one way or another would be a guess.
bool IsWellFormedLocation(std::string_view location);
