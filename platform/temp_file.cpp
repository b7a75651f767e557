#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

bool IsTemporaryName(std::string_view fileNamePart) { return fileNamePart.starts_with(KTempPrefix); }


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

namespace {

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// An unnamed file is given its name through its /proc link; without /proc it cannot be.
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string FdLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The mode a new file is asked for; the umask is taken from it by the kernel.
constexpr mode_t KFileMode = 0666;
// Names tried before giving up, each one random.
constexpr int KNameAttempts = 100;

}  // namespace

TTempFile::TTempFile(const std::string& target, const std::string& tag, TTempNaming naming) : FTag(tag) {
  const auto slash = target.rfind('/');
  FDir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Made for everyone to read and write, less what the user's umask takes away: the kernel
  // applies it at creation, so the file already has the mode it keeps under its real name.
  if (naming == TTempNaming::AtCommit && CanNameUnnamedFiles())
    FFd = open(FDir.empty() ? "." : FDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, KFileMode);
  if (FFd < 0 && !CreateUnderNewName()) {
    FError = errno;
    return;
  }
  // The lock goes with the process: once it is gone, a sweep may remove the file.
  [[maybe_unused]] const int locked = flock(FFd, LOCK_EX | LOCK_NB);
}

TTempFile::~TTempFile() {
  if (FFd >= 0) close(FFd);
  if (!FName.empty() && !FCommitted) unlink(FName.c_str());
}

bool TTempFile::LinkUnder(const std::string& name) const {
  return linkat(AT_FDCWD, FdLink(FFd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string TTempFile::NewName() const {
  static constexpr char KLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = FDir + KTempPrefix + FTag + ".";
  for (int i = 0; i < 6; ++i) name += KLetters[random() % (sizeof KLetters - 1)];
  return name;
}

bool TTempFile::CreateUnderNewName() {
  for (int attempt = 0; attempt < KNameAttempts; ++attempt) {
    std::string name = NewName();
    FFd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, KFileMode);
    if (FFd >= 0) {
      FName = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TTempFile::LinkUnderNewName() {
  for (int attempt = 0; attempt < KNameAttempts; ++attempt) {
    std::string name = NewName();
    if (LinkUnder(name)) {
      FName = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TTempFile::CommitAs(const std::string& target) {
  if (FFd < 0) return false;
  if (Commit(target)) return true;
  FError = errno;
  return false;
}

bool TTempFile::Commit(const std::string& target) {
  if (FName.empty()) {
    // A new target takes the file's first name directly; an existing one is replaced
    // through a temporary name, as a named file would be.
    if (LinkUnder(target)) {
      const bool closed = close(FFd) == 0;
      FFd = -1;
      // It was new: taking it away again leaves the folder as it was.
      if (!closed) unlink(target.c_str());
      FCommitted = closed;
      return closed;
    }
    if (errno != EEXIST || !LinkUnderNewName()) return false;
  }
  // A new name needs no sync now: no store names the file until its folder is synced. An
  // existing file may be named by a store, so its new bytes must be durable before the old
  // ones go: after a power cut the name holds one whole version or the other.
  if (RenameWithoutReplacing(FName, target)) {
    const bool closed = close(FFd) == 0;
    FFd = -1;
    if (!closed) unlink(target.c_str());
    FCommitted = closed;
    return closed;
  }
  // EINVAL: the file system cannot refuse to replace; take the careful way.
  if (errno != EEXIST && errno != EINVAL) return false;
  const bool synced = fdatasync(FFd) == 0;
  const bool closed = close(FFd) == 0 && synced;
  FFd = -1;
  if (!closed || std::rename(FName.c_str(), target.c_str()) != 0) return false;
  FCommitted = true;
  return true;
}
