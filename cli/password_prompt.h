// The password of --user asked on the terminal, without echo.
#pragma once

#include <string>

inline constexpr const char* KMsgNoTerminal =
    "no terminal to ask the password on: give it with --password-file FILE";

// Writes `prompt` to the controlling terminal (/dev/tty), reads one line there with echo off
// and gives it without its line end; the terminal's settings are put back afterwards, also
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT come meanwhile (the signal then goes on as it
// would have). Throws std::runtime_error with KMsgNoTerminal when the program has no
// terminal, and with the system's reason when the terminal cannot be read.
std::string AskPasswordOnTerminal(const std::string& prompt);
