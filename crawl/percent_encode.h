// Percent-encoding of the bytes a link may not carry as they are. Pure.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte for which `keep` is false written as "%" and two upper-case hex
// digits. Never fails.
template <typename TKeep>
std::string PercentEncode(std::string_view text, TKeep keep) {
  static constexpr char KHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += KHex[c >> 4];
    out += KHex[c & 15];
  }
  return out;
}
