// Percent-encoding of the bytes a link may not carry as they are. Pure.
#pragma once

#include <string>
#include <string_view>

// Appends `text` to `out` with every byte for which `keep` is false written as "%" and two
// upper-case hex digits. Never fails.
template <typename TKeep>
void AppendPercentEncoded(std::string& out, std::string_view text, TKeep keep) {
  static constexpr char KHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + text.size());
  for (const unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += KHex[c >> 4];
    out += KHex[c & 15];
  }
}

// `text` percent-encoded as AppendPercentEncoded writes it. Never fails.
template <typename TKeep>
std::string PercentEncode(std::string_view text, TKeep keep) {
  std::string out;
  AppendPercentEncoded(out, text, keep);
  return out;
}
