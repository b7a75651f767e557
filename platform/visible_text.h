// What a user is shown of the engine's text: log lines, console lines and messages are byte
// strings (the engine's own Windows-1252 messages, and whatever a server sent), turned here
// into UTF-8 in which no byte can drive a terminal or rewrite a line already shown.
#pragma once

#include <string>
#include <string_view>

// True when every byte is printable ASCII (0x20..0x7E): such text is shown as it is.
bool IsPlainAscii(std::string_view bytes);

// The UTF-8 shown for `bytes`: each valid UTF-8 sequence is kept, each other byte is read as
// Windows-1252 (the five bytes it leaves unassigned as the C1 controls of the same number);
// then each C0 control and DEL becomes "\x" and two upper-case hex digits ("\x1B"), and each
// C1 control and the line and paragraph separators "\u" and four ("\u0081", "\u2028").
// Never fails.
std::string VisibleText(std::string_view bytes);
// Appends VisibleText(bytes) to `out`. Never fails.
void AppendVisibleText(std::string& out, std::string_view bytes);
