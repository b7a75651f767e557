// Comparing protocol words (header names, schemes, host names) without regard to the case
// of ASCII letters; other bytes compare as they are.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// The byte with an ASCII capital made small. Never fails.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII capitals made small. Never fails but for memory.
inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Whether the two are the same but for the case of ASCII letters. Never fails.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}
