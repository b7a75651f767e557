// A folder seen as a ViewCVS repository: its directories, its files and the
// revision of each file, read from the REVISIONS manifest at its root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor_sample {

// What the listing says about one file besides its name.
struct FileInfo {
  std::string revision = "1.1";
  std::string author = "root";
  std::string log;  // empty: the listing shows "revision <rev>"
};

// The parsed REVISIONS manifest: relative path (raw bytes, "/" separated) to
// its info. Lines: `path<TAB>revision[<TAB>author[<TAB>log message]]`; empty
// lines and lines starting with "#" are skipped.
struct Revisions {
  std::map<std::string, FileInfo> files;
  std::vector<std::string> errors;  // "line N: ..." for every line not understood
};
Revisions ParseRevisions(std::string_view text);

// True for "1.1", "1.12", "1.1.1.1": digits, dots between, at least one dot.
bool IsRevision(std::string_view text);

// The name of the manifest; files so named are never listed or served.
inline constexpr std::string_view kRevisionsName = "REVISIONS";

struct Entry {
  std::string name;  // raw bytes
  FileInfo info;     // files only
};

// One directory as its listing shows it: sub-directories then files, each
// sorted bytewise; hidden entries (".x") and files named REVISIONS left out.
struct Directory {
  std::string path;  // "" for the root, else "mod/sub" (raw bytes, no slashes at the ends)
  std::vector<Entry> dirs;
  std::vector<Entry> files;
  bool is_root() const { return path.empty(); }
};

// A site rooted at a folder. Reads the folder on every call, and re-reads
// REVISIONS whenever its size or modification time changes. Thread-safe.
class Site {
public:
  explicit Site(std::filesystem::path root);

  const std::filesystem::path& Root() const { return root_; }

  // The listing of directory `rel` ("" = root, which lists directories only).
  // nullopt unless `rel` names a visible directory.
  std::optional<Directory> ListDirectory(const std::string& rel) const;

  // True if `rel` names a visible directory (rel "" included).
  bool IsDirectory(const std::string& rel) const;

  // Info of visible regular file `rel` ("mod/a.c"), nullopt if there is none.
  // Files at the top level are not part of the site (the root lists modules).
  std::optional<FileInfo> FindFile(const std::string& rel) const;

  // The manifest's complaints, for a warning at start-up.
  std::vector<std::string> RevisionErrors() const;

  // Checks a decoded relative path: segments non-empty, not starting with ".",
  // no NUL byte. "" is valid (the root).
  static bool IsVisiblePath(std::string_view rel);

private:
  FileInfo InfoFor(const std::string& rel) const;
  void Reload() const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable Revisions revisions_;
  mutable std::optional<std::filesystem::file_time_type> loaded_time_;
  mutable std::uintmax_t loaded_size_ = 0;
  mutable bool loaded_present_ = false;
  mutable bool loaded_once_ = false;
};

}  // namespace pelmor_sample
