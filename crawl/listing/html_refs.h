// HTML character references in attribute values, as a pure function on bytes.
#pragma once

#include <string>
#include <string_view>

// Decodes the references "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" and the numeric ones
// ("&#38;", "&#x26;", any code point but zero, the surrogates and those past U+10FFFF, given
// as UTF-8 bytes). Anything else, a reference without its ";" included, stays as written.
// Never fails.
std::string DecodeHtmlRefs(std::string_view text);
