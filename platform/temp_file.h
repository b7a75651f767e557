// Temporary files beside their target, renamed over it only once they are complete.
// Their names start with ":pelmor-"; a mirrored name never holds ":", so they can never be
// taken for a mirrored file or a store key.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* KTempPrefix = ":pelmor-";
inline constexpr const char* KProfileTempTag = "ini";
inline constexpr const char* KDownloadTempTag = "part";

// True for a file-name part that this module could have made (any tag).
bool IsTemporaryName(std::string_view fileNamePart);
// Removes the temporary files in `folder` (a path with its trailing separator) that no
// TTempFile of any process holds any more: those a crawl left behind when it was killed.
// Never fails.
void RemoveStaleTemporaryFiles(const std::string& folder);

// When a temporary file gets its name: at once, or only when it is committed. A file named
// at commit is made without a name where the system allows it (and named at once where it
// does not): a new target then costs one directory entry instead of two, and a file that
// is never committed leaves nothing behind, even when the process is killed.
enum class TTempNaming { Now, AtCommit };

class TTempFile {
public:
  // Creates a new empty file in the directory of `target`, with the mode the user's umask
  // gives new files, and holds a lock on it while it lives, so no sweep takes it for a stale
  // one; IsOpen() tells whether it could.
  TTempFile(const std::string& target, const std::string& tag, TTempNaming naming = TTempNaming::Now);
  // Removes the file unless it was committed.
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // The file's name; empty while it has none.
  const std::string& Name() const { return FName; }
  // Closes the file and renames it over `target`; false (and the file removed) on failure.
  // A file that replaces an existing one is synced first, so the name never holds lost bytes.
  bool CommitAs(const std::string& target);
  // The errno of the failed creation or commit; 0 while neither failed.
  int Error() const { return FError; }

private:
  bool Commit(const std::string& target);
  // A fresh random temporary name in the target's directory.
  std::string NewName() const;
  // Creates the file under a new temporary name; false when it cannot.
  bool CreateUnderNewName();
  bool LinkUnder(const std::string& name) const;
  bool LinkUnderNewName();

  std::string FDir;  // the target's directory, with its trailing separator
  std::string FTag;
  std::string FName;
  int FFd = -1;
  int FError = 0;
  bool FCommitted = false;
};
