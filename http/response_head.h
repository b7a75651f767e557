// Pure checks on the lines of a response head.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// True when the status line lets the body through: "200" occurs anywhere in it.
bool StatusLinePasses(std::string_view statusLine);
// The value of a "Content-Length:" header line (name in any letter case); empty when the
// line is another header or its value is not a plain decimal number.
std::optional<std::uint64_t> ContentLengthOf(std::string_view headerLine);
