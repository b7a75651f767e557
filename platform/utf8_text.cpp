#include "platform/utf8_text.h"

namespace {

// 0x80..0x9F, where Windows-1252 differs from Latin-1; an unassigned byte keeps its number.
constexpr char16_t KHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Appends a code point below U+10000 (all Windows-1252 needs) as UTF-8.
void AppendUtf8(std::string& out, char16_t c) {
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

// The code point of the well-formed sequence of `length` bytes at the start of `bytes`.
char32_t CodePointOf(std::string_view bytes, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (length == 1) return byte(0);
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// The Windows-1252 byte that reads as a code point of U+0080 or more; 0 when there is none.
unsigned char Windows1252ByteOf(char32_t c) {
  if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (KHighTable[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

}  // namespace

std::optional<std::string> Windows1252BytesOf(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return std::nullopt;
    const char32_t c = CodePointOf(text.substr(at), length);
    at += length;
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    const unsigned char b = Windows1252ByteOf(c);
    if (b == 0) return std::nullopt;
    bytes += static_cast<char>(b);
  }
  // "\xC3\xA9" as two characters gives bytes that are themselves UTF-8 for another one.
  if (Utf8TextOf(bytes) != text) return std::nullopt;
  return bytes;
}

std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  // The second byte's range rules out overlong forms, surrogates and code points past
  // U+10FFFF; every later byte is a plain continuation.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(byte(i))) return 0;
  return length;
}

std::string Utf8TextOf(std::string_view bytes) {
  std::string out;
  AppendUtf8TextOf(out, bytes);
  return out;
}

void AppendUtf8TextOf(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    // Most names are ASCII throughout: a run of it is copied at once.
    std::size_t ascii = at;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii > at) {
      out.append(bytes, at, ascii - at);
      at = ascii;
      continue;
    }
    if (const std::size_t length = Utf8SequenceAt(bytes, at)) {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    const auto b = static_cast<unsigned char>(bytes[at++]);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? KHighTable[b - 0x80] : static_cast<char16_t>(b));
  }
}
