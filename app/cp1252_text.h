// The engine speaks Windows-1252 bytes, Qt speaks QString: the two conversions between them.
#pragma once

#include <QString>
#include <string>

// Windows-1252 bytes as a QString; the unassigned bytes become U+FFFD. Never fails.
QString FromCp1252(const std::string& bytes);
// A QString as Windows-1252 bytes; characters the code page lacks become '?'. Never fails.
std::string ToCp1252(const QString& text);
