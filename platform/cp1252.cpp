/*
 * Converts text byte by byte: each byte becomes a code point, through the table where the code
 * page departs from Latin-1, and is then appended as UTF-8.
 */
#include "platform/cp1252.h"

namespace {

// 0x80..0x9F differ from Latin-1; 0 marks the bytes the code page leaves unassigned.
constexpr char32_t KHighTable[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes suffice, as no code point passed in exceeds 0xFFFD: 0x20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    char32_t c = b;
    // Outside 0x80 to 0x9F the byte is its own code point: 0xE9 stays U+00E9 and is written as C3
    // A9.
    if (b >= 0x80 && b < 0xA0) c = KHighTable[b - 0x80] ? KHighTable[b - 0x80] : 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}
