#include "platform/mirror_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

std::string UserMirrorFolder(const char* xdgDataHome, const char* home) {
  // A relative $XDG_DATA_HOME is not to be used, as an unset one.
  if (xdgDataHome && xdgDataHome[0] == '/') return MirrorRootFrom(std::string(xdgDataHome) + "/pelmor");
  if (home && home[0] == '/') return MirrorRootFrom(std::string(home) + "/.local/share/pelmor");
  return {};
}

std::string MirrorRootFrom(const std::string& folder) {
  std::error_code ignored;
  std::string root = std::filesystem::absolute(folder, ignored).lexically_normal().string();
  if (root.empty()) root = folder;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

bool IsSystemProgramFolder(const std::string& folder) {
  static const char* const KFolders[] = {"/bin",          "/sbin",           "/usr/bin",   "/usr/sbin",
                                         "/usr/local/bin", "/usr/local/sbin", "/usr/games", "/usr/local/games"};
  const std::string normal = MirrorRootFrom(folder);
  for (const char* system : KFolders)
    if (normal == system) return true;
  return false;
}

std::string DefaultMirrorRoot(const std::string& programDir) {
  // access() also says no for a read-only mount, where permission bits would let root write.
  // A system's program folder is never the mirror's, even for root, who can write it.
  if (!IsSystemProgramFolder(programDir) && access(programDir.empty() ? "/" : programDir.c_str(), W_OK | X_OK) == 0)
    return programDir;
  const std::string folder = UserMirrorFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (folder.empty())
    throw std::runtime_error("cannot write to " + programDir +
                             " and neither XDG_DATA_HOME nor HOME names a folder for the mirror");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create the mirror folder " + folder + ": " + error.message());
  return folder;
}
