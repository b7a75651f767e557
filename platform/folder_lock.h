// An exclusive lock on a folder, held while the object lives. It is taken on the folder
// itself (flock on the folder opened read-only), so no lock file appears inside it; any
// process that locks the same folder the same way is kept out, and the lock goes away with
// the process, however it ends.
#pragma once

#include <string>

class TFolderLock {
public:
  // Takes the lock on the folder `path` without waiting. Throws std::system_error: with
  // EWOULDBLOCK when someone else holds it, with the system's error when the folder cannot
  // be opened or locked.
  explicit TFolderLock(const std::string& path);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

private:
  int FFd;
};
