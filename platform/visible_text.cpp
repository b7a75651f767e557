#include "platform/visible_text.h"

#include <cstddef>
#include <cstdint>

#include "platform/cp1252.h"

namespace {

constexpr char KHexDigits[] = "0123456789ABCDEF";

// One signed compare finds all three ranges that are not printable ASCII: 0x00..0x1F becomes
// 0x01..0x20, DEL and 0x80..0xFF wrap to negative.
bool IsPrintableAscii(char c) { return static_cast<signed char>(c + 1) >= 0x21; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `s` (shortest form, no
// surrogates, at most U+10FFFF), or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = at(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(at(i))) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendEscape(std::string& out, const char* prefix, int digits, unsigned value) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += KHexDigits[(value >> shift) & 0xF];
}

// One character of the text, control characters made visible.
void AppendVisible(std::string& out, char32_t c) {
  if (c < 0x20 || c == 0x7F) return AppendEscape(out, "\\x", 2, c);
  if (c >= 0x80 && c <= 0x9F) return AppendEscape(out, "\\u", 4, c);
  AppendUtf8(out, c);
}

// Appends what is shown for the text at the start of `rest` (a run of printable ASCII, or one
// character); returns how many bytes it took.
std::size_t AppendNext(std::string& out, std::string_view rest) {
  const auto b = static_cast<unsigned char>(rest[0]);
  if (IsPrintableAscii(rest[0])) {
    std::size_t end = 1;
    while (end < rest.size() && IsPrintableAscii(rest[end])) ++end;
    out.append(rest.substr(0, end));
    return end;
  }
  if (b < 0x80) {
    AppendVisible(out, b);
    return 1;
  }
  const std::size_t length = Utf8SequenceLength(rest);
  if (length == 0) {
    AppendVisible(out, Cp1252CodePoint(b));
    return 1;
  }
  // Of the valid sequences, U+0080..U+009F (0xC2 0x80..0x9F) are controls, and the line and
  // paragraph separators U+2028 and U+2029 (0xE2 0x80 0xA8..0xA9) end a line in a text
  // control as a line end does.
  const auto second = static_cast<unsigned char>(rest[1]);
  if (b == 0xC2 && second <= 0x9F) {
    AppendVisible(out, second);
  } else if (b == 0xE2 && second == 0x80 && (rest[2] == '\xA8' || rest[2] == '\xA9')) {
    AppendEscape(out, "\\u", 4, rest[2] == '\xA8' ? 0x2028 : 0x2029);
  } else {
    out.append(rest.substr(0, length));
  }
  return length;
}

}  // namespace

bool IsPlainAscii(std::string_view bytes) {
  // No early exit: the loop stays branch-free, so the compiler takes many bytes at a time.
  unsigned char outside = 0;
  for (const char c : bytes) outside |= !IsPrintableAscii(c);
  return outside == 0;
}

std::string VisibleText(std::string_view bytes) {
  if (IsPlainAscii(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) i += AppendNext(out, bytes.substr(i));
  return out;
}
