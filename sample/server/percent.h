// Percent coding of URL paths, the way ViewCVS 0.8 writes its hrefs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmor_sample {

// Every byte other than ASCII letters, digits and `_,.-/` becomes "%" and two
// upper-case hex digits: "my file.txt" -> "my%20file.txt", "100%.txt" ->
// "100%25.txt", byte 0xE9 -> "%E9".
std::string PercentEncode(std::string_view raw);

// Decodes every "%XY" (either case of hex digit). Returns nullopt when a "%"
// is not followed by two hex digits. "+" is left alone (this is a path).
std::optional<std::string> PercentDecode(std::string_view encoded);

}  // namespace pelmor_sample
