// Windows-1252 text, the code page of every message and log line, turned into UTF-8 for
// terminals and Qt.
#pragma once

#include <string>
#include <string_view>

// Converts Windows-1252 bytes to UTF-8; the five unassigned bytes map to U+FFFD. Never fails.
std::string Cp1252ToUtf8(std::string_view bytes);
