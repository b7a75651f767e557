#include "platform/visible_text.h"

#include <cstddef>

#include "platform/utf8_text.h"

namespace {

constexpr char KHexDigits[] = "0123456789ABCDEF";

// One signed compare finds all three ranges that are not printable ASCII: 0x00..0x1F becomes
// 0x01..0x20, DEL and 0x80..0xFF wrap to negative.
bool IsPrintableAscii(char c) { return static_cast<signed char>(c + 1) >= 0x21; }

void AppendEscape(std::string& out, const char* prefix, int digits, unsigned value) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += KHexDigits[(value >> shift) & 0xF];
}

// Appends what is shown for the start of `rest`: a run of printable ASCII, or one
// character, or one byte that is not UTF-8. Returns how many bytes it took.
std::size_t AppendNext(std::string& out, std::string_view rest) {
  const auto b = static_cast<unsigned char>(rest[0]);
  if (IsPrintableAscii(rest[0])) {
    std::size_t end = 1;
    while (end < rest.size() && IsPrintableAscii(rest[end])) ++end;
    out.append(rest.substr(0, end));
    return end;
  }
  if (b < 0x80) {
    AppendEscape(out, "\\x", 2, b);
    return 1;
  }
  const std::size_t length = Utf8SequenceAt(rest, 0);
  if (length == 0) {
    // Read as Windows-1252, as a name on disk is; the character it stands for is shown as
    // any other (an unassigned byte becomes a C1 control, and so an escape).
    AppendNext(out, Utf8TextOf(rest.substr(0, 1)));
    return 1;
  }
  const auto second = static_cast<unsigned char>(rest[1]);
  // The C1 controls U+0080..U+009F (0xC2 0x80..0x9F), and the line and paragraph separators
  // U+2028 and U+2029 (0xE2 0x80 0xA8..0xA9), which end a line in a text control as a line
  // end does.
  if (b == 0xC2 && second <= 0x9F) {
    AppendEscape(out, "\\u", 4, second);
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
  std::string out;
  AppendVisibleText(out, bytes);
  return out;
}

void AppendVisibleText(std::string& out, std::string_view bytes) {
  if (IsPlainAscii(bytes)) {
    out.append(bytes);
    return;
  }
  out.reserve(out.size() + bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) i += AppendNext(out, bytes.substr(i));
}
