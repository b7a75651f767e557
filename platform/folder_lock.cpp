/*
 * Locks through an open descriptor kept for the object's life; closing it releases the lock.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

TFolderLock::TFolderLock(const std::string& path) {
  FFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) throw std::system_error(errno, std::generic_category(), path);
  if (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, as close() may overwrite errno.
    const int error = errno;
    // The destructor does not run when the constructor throws.
    close(FFd);
    throw std::system_error(error, std::generic_category(), path);
  }
}

TFolderLock::~TFolderLock() { close(FFd); }
