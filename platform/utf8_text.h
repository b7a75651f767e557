// Bytes of unknown encoding made into UTF-8 text, as names are written to disk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `at`, which lies
// inside `bytes`; 0 when the bytes there are not one (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, or a sequence cut short). Never fails.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at);
// The bytes as UTF-8: every well-formed UTF-8 sequence is kept as it is, and every other
// byte is read as Windows-1252, its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// as the code points of the same number. ASCII bytes never change. Never fails.
std::string Utf8TextOf(std::string_view bytes);
// Appends Utf8TextOf(bytes) to `out`. Never fails.
void AppendUtf8TextOf(std::string& out, std::string_view bytes);
// The bytes that Utf8TextOf reads as this UTF-8 text when each of its characters is taken as
// one Windows-1252 byte: "caf\xC3\xA9" gives "caf\xE9". None when a character has no such
// byte, or when those bytes would read back as other text. Never fails but for memory.
std::optional<std::string> Windows1252BytesOf(std::string_view text);
