// Reading small text and data files: a whole file at once, and its lines one by one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor_sample {

// The whole content of a file; empty when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// Takes the first line off `text` (up to LF, or all of it) and returns it without its line
// end (LF or CR LF). Never fails.
std::string_view TakeLine(std::string_view& text);

}  // namespace pelmor_sample
