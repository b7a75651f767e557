/*
 * Finds the executable through its symbolic link and cuts names as plain text.
 */
#include "platform/exe_path.h"

#include <filesystem>

std::string ExecutableFileName() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string DirectoryWithoutSeparator(const std::string& fullName) {
  const auto slash = fullName.rfind('/');
  // A name directly under the root, such as "/a", also gives an empty result.
  if (slash == std::string::npos) return {};
  return fullName.substr(0, slash);
}
