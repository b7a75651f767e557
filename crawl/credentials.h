// Where the viewer's user name and password come from: a password file, or the user's
// netrc file for the source's host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/basic_auth.h"

inline constexpr const char* KMsgPasswordFile = "cannot read the password file ";
inline constexpr const char* KMsgEmptyPassword = " holds no password on its first line";
inline constexpr const char* KMsgNetrcFile = "cannot read the netrc file ";

// The password a password file's text holds: its first line, without its line end (LF or
// CR LF); nothing when that line is empty. Never fails.
std::optional<std::string> PasswordOfFileText(std::string_view text);
// The password in the file at `path`. Raises KMsgPasswordFile + path + ": " + the system's
// reason when it cannot be read, and path + KMsgEmptyPassword when its first line is empty.
std::string ReadPasswordFile(const std::string& path);
// The netrc file: $NETRC when it is set and not empty, else $HOME/.netrc; empty when
// neither is known. Never fails.
std::string NetrcPath();
// The login the netrc file gives `host`, when its entry has both a login and a password;
// nothing when there is no such file or entry. Raises KMsgNetrcFile + path + ": " + the
// system's reason when the file is there but cannot be read.
std::optional<TLogin> NetrcLoginFor(const std::string& host);
