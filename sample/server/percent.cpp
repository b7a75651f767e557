/*
 * Percent-codes paths byte by byte, with no regard for character encoding; decoding an encoded
 * string gives back the original bytes.
 */
#include "percent.h"

namespace pelmor_sample {

namespace {

bool IsSafe(unsigned char c) {
  // "/" counts as safe so that whole paths can be encoded without losing their separators.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ',' || c == '.' || c == '-' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PercentEncode(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    // Where char is signed, 0xE9 would be negative and c >> 4 no valid index; unsigned it gives 14
    // and 9, "E9".
    const auto c = static_cast<unsigned char>(ch);
    if (IsSafe(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int hi = HexValue(encoded[i + 1]);
    const int lo = HexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Skips both digits, so decoded output is never decoded again: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

}  // namespace pelmor_sample
