// The text shown to the user for arbitrary bytes: always well-formed UTF-8 holding no C0
// control, no DEL, no C1 control and no line or paragraph separator, so nothing a server
// sends can drive a terminal or break a line; and
// text that is already such UTF-8 is shown exactly as it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/visible_text.h"

namespace {

// Decodes well-formed UTF-8 by the table of well-formed byte sequences, byte ranges and
// all; nothing when the text is not well-formed.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& s) {
  struct TForm {
    unsigned char FLead[2];
    unsigned char FSecond[2];
    int FLength;
  };
  static const TForm forms[] = {
      {{0x00, 0x7F}, {0, 0}, 1},       {{0xC2, 0xDF}, {0x80, 0xBF}, 2}, {{0xE0, 0xE0}, {0xA0, 0xBF}, 3},
      {{0xE1, 0xEC}, {0x80, 0xBF}, 3}, {{0xED, 0xED}, {0x80, 0x9F}, 3}, {{0xEE, 0xEF}, {0x80, 0xBF}, 3},
      {{0xF0, 0xF0}, {0x90, 0xBF}, 4}, {{0xF1, 0xF3}, {0x80, 0xBF}, 4}, {{0xF4, 0xF4}, {0x80, 0x8F}, 4},
  };
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const TForm* form = nullptr;
    for (const TForm& f : forms)
      if (byte(0) >= f.FLead[0] && byte(0) <= f.FLead[1]) form = &f;
    if (!form || i + form->FLength > s.size()) return std::nullopt;
    if (form->FLength > 1 && (byte(1) < form->FSecond[0] || byte(1) > form->FSecond[1])) return std::nullopt;
    static const unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte(0) & leadMask[form->FLength];
    for (int k = 1; k < form->FLength; ++k) {
      if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (byte(k) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(form->FLength);
  }
  return out;
}

bool MustBeEscaped(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = VisibleText(bytes);
  const auto characters = DecodeUtf8(shown);
  if (!characters) __builtin_trap();
  for (const char32_t c : *characters)
    if (MustBeEscaped(c)) __builtin_trap();
  if (IsPlainAscii(bytes) && shown != bytes) __builtin_trap();
  const auto input = DecodeUtf8(bytes);
  bool clean = input.has_value();
  if (clean)
    for (const char32_t c : *input) clean = clean && !MustBeEscaped(c);
  if (clean && shown != bytes) __builtin_trap();
  // Each control takes at most six bytes, each other byte at most three.
  if (shown.size() > 6 * bytes.size()) __builtin_trap();
  return 0;
}
