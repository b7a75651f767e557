// Where the mirror goes: a folder the user names, or by default the program's own directory
// while it can be written, otherwise the user's data folder.
#pragma once

#include <string>

// The user's data folder for the mirror: $XDG_DATA_HOME/pelmor when that is an absolute path,
// otherwise $HOME/.local/share/pelmor; empty when neither gives one. Never fails.
std::string UserMirrorFolder(const char* xdgDataHome, const char* home);

// `folder` made absolute and normal, without its trailing separator ("/" gives ""). Never fails.
std::string MirrorRootFrom(const std::string& folder);

// True for the folders packages install programs into (/usr/bin, /usr/local/bin, /bin...).
bool IsSystemProgramFolder(const std::string& folder);

// The default mirror root: `programDir` when this process can write it and it is not a
// system's program folder, otherwise
// UserMirrorFolder of the environment, created when missing. Throws std::runtime_error (a
// plain-English message) when there is no such folder or it cannot be made.
std::string DefaultMirrorRoot(const std::string& programDir);
