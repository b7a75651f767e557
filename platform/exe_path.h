// Where the program lives: the default mirror root is the executable's own directory.
#pragma once

#include <string>

// Full file name of the running executable (from /proc/self/exe); throws std::system_error.
std::string ExecutableFileName();
// Directory part of a full file name without its trailing separator ("/a/b/c" gives "/a/b").
std::string DirectoryWithoutSeparator(const std::string& fullName);
