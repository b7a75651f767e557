// The host and port of an address as the user writes it (a source, a proxy). Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct THostPort {
  std::string FHost;                   // to look up or connect to: an IPv6 literal without brackets
  std::string FHostText;               // as written, brackets kept
  std::optional<std::uint16_t> FPort;  // only when the address names one
};

// Reads "host", "host:port", "[v6]" or "[v6]:port". Raises, `where` naming the address
// ("the source"): "malformed IPv6 address in <where>: no closing \"]\"" (or ": text after
// \"]\""), "<where> names no host", and "<portWord> out of range: \"DIGITS\" (1 to 65535)"
// for a port that is not a number from 1 to 65535.
THostPort ReadHostPort(std::string_view authority, std::string_view where, std::string_view portWord);

// The text without the spaces and line ends around it, as pasted. Never fails.
std::string_view WithoutSpacesAround(std::string_view text);
