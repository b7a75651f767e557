// The engine speaks bytes, Qt speaks QString: what the window shows of the engine's lines,
// and the engine's Windows-1252 bytes for what the user types.
#pragma once

#include <QString>
#include <string>

// What the window shows for engine bytes, as VisibleText makes it: UTF-8 and Windows-1252
// both read right, control characters as visible escapes. Never fails.
QString ToVisibleQString(const std::string& bytes);
// A QString as Windows-1252 bytes; characters the code page lacks become '?'. Never fails.
std::string ToCp1252(const QString& text);
