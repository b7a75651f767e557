// A small file read whole, as the profile functions read their files.
#pragma once

#include <optional>
#include <string>

// The bytes of the file, read in 64 KiB pieces; empty when it cannot be opened or read.
std::optional<std::string> ReadWhole(const std::string& fileName);
