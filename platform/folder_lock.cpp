#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

TFolderLock::TFolderLock(const std::string& path) {
  std::error_code made;
  std::filesystem::create_directories(path, made);
  // A folder that could not be made is reported by the open below, with the reason.
  FFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) {
    const int error = errno == ENOENT && made ? made.value() : errno;
    throw std::system_error(error, std::generic_category(), path);
  }
  if (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(FFd);
    throw std::system_error(error, std::generic_category(), path);
  }
}

TFolderLock::~TFolderLock() { close(FFd); }
