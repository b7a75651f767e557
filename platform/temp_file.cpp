#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

bool IsTemporaryName(const std::string& fileNamePart) {
  return fileNamePart.rfind(KTempPrefix, 0) == 0;
}


namespace {

// Removes one temporary file unless some open TTempFile still holds its lock.
void RemoveIfStale(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  // The name must still be the file that was locked, or a fresh file could go instead.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
      S_ISREG(held.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    unlink(path.c_str());
  close(fd);
}

}  // namespace

void RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir))
    if (IsTemporaryName(entry->d_name)) RemoveIfStale(folder + entry->d_name);
  closedir(dir);
}

TTempFile::TTempFile(const std::string& target, const std::string& tag) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string pattern = dir + KTempPrefix + tag + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  FFd = mkostemp(name.data(), O_CLOEXEC);
  if (FFd < 0) return;
  FName = name.data();
  // The lock goes with the process: once it is gone, a sweep may remove the file.
  [[maybe_unused]] const int locked = flock(FFd, LOCK_EX | LOCK_NB);
}

TTempFile::~TTempFile() {
  if (FFd >= 0) close(FFd);
  if (!FName.empty() && !FCommitted) unlink(FName.c_str());
}

bool TTempFile::CommitAs(const std::string& target) {
  if (FFd < 0) return false;
  const bool closed = close(FFd) == 0;
  FFd = -1;
  if (!closed || std::rename(FName.c_str(), target.c_str()) != 0) return false;
  FCommitted = true;
  return true;
}
