#include "crawl/listing/html_refs.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/hex_digit.h"

namespace {

constexpr std::pair<std::string_view, char> KNamedRefs[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};
// Longer than any reference we decode ("#x10FFFF" has 8 bytes; leading zeros allowed up to it).
constexpr std::size_t KLongestRef = 16;

int DigitValue(char c, int base) {
  if (base == 16) return HexDigitValue(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// The code point of "#NNN" or "#xHHH", when it is one a page may name.
std::optional<std::uint32_t> NumericRef(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const int base = hex ? 16 : 10;
  const auto digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends what the reference "&BODY;" stands for; false when it is not one we decode.
bool AppendRef(std::string& out, std::string_view body) {
  for (const auto& [name, byte] : KNamedRefs) {
    if (body == name) {
      out += byte;
      return true;
    }
  }
  const auto cp = NumericRef(body);
  if (!cp) return false;
  AppendUtf8(out, *cp);
  return true;
}

}  // namespace

std::string DecodeHtmlRefs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (from < text.size()) {
    const auto amp = text.find('&', from);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(from, amp - from));
    const auto semi = text.substr(amp + 1, KLongestRef).find(';');
    if (semi != std::string_view::npos && AppendRef(out, text.substr(amp + 1, semi))) {
      from = amp + 1 + semi + 1;
      continue;
    }
    // Not a reference: the "&" stays and the scan goes on right after it.
    out += '&';
    from = amp + 1;
  }
  out.append(text.substr(std::min(from, text.size())));
  return out;
}
