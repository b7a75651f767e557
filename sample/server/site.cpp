/*
 * Presents a folder as a repository by pairing what is on disk with the revision, author and log
 * message given in the manifest at its root. Existence is asked of the file system on each call,
 * while file info comes from a cached parse of the manifest. Each read of that cache takes mutex_
 * and calls Reload first, so an edited manifest is picked up without a restart. Paths go through
 * IsVisiblePath before they are joined to the root, which keeps hidden names and ".." out.
 */
#include "site.h"

#include "text_file.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace pelmor_sample {

namespace {

// Empty fields are kept: "a", tab, tab, "b" gives "a", "", "b". An empty line gives one empty
// field, so fields[0] exists for the caller.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}

// Raw bytes of a path, as the file system has them.
fs::path Join(const fs::path& root, const std::string& rel) {
  // Appending an empty path would put a separator at the end of the root, so the root is returned
  // as it is.
  return rel.empty() ? root : root / fs::path(rel);
}

}  // namespace

// "1" fails for want of a dot, "1." and ".1" at the end checks, and "1..2" when the second dot
// finds a dot in prev.
bool IsRevision(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  bool dot = false;
  char prev = 0;
  for (char c : text) {
    if (c == '.') {
      if (prev == '.') return false;
      dot = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
    prev = c;
  }
  return dot;
}

// A bad line is reported and skipped while the others still load.
Revisions ParseRevisions(std::string_view text) {
  Revisions out;
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // manifest.
    ++number;
    const std::string_view line = TakeLine(text);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = SplitTabs(line);
    // "././m/a.c" becomes "m/a.c". A bare "./" is left alone by the size test and then rejected
    // for its "." segment.
    std::string path(fields[0]);
    while (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
    // The empty path needs its own test because IsVisiblePath accepts it as the root.
    if (fields.size() < 2 || path.empty() || !Site::IsVisiblePath(path)) {
      out.errors.push_back("line " + std::to_string(number) + ": expected `path<TAB>revision`");
      continue;
    }
    if (!IsRevision(fields[1])) {
      out.errors.push_back("line " + std::to_string(number) + ": not a revision: " + std::string(fields[1]));
      continue;
    }
    FileInfo info;
    info.revision = std::string(fields[1]);
    // An empty author field keeps the default, so a line can give a log message without an author.
    if (fields.size() >= 3 && !fields[2].empty()) info.author = std::string(fields[2]);
    if (fields.size() >= 4) {
      std::string log;
      // A log message may hold tabs: the fields from the fourth on are joined again with the tabs
      // that split them.
      for (std::size_t i = 3; i < fields.size(); ++i) {
        if (i > 3) log += '\t';
        log += fields[i];
      }
      info.log = std::move(log);
    }
    // If a path occurs twice, the later line wins.
    out.files[path] = std::move(info);
  }
  return out;
}

Site::Site(fs::path root) : root_(std::move(root)) {}

// "/a", "a//b" and "a/" fail on an empty segment, "a/../b" on the leading dot.
bool Site::IsVisiblePath(std::string_view rel) {
  if (rel.empty()) return true;
  if (rel.find('\0') != std::string_view::npos) return false;
  while (true) {
    const std::size_t slash = rel.find('/');
    const std::string_view seg = rel.substr(0, slash);
    if (seg.empty() || seg.front() == '.') return false;
    if (slash == std::string_view::npos) return true;
    rel.remove_prefix(slash + 1);
  }
}

void Site::Reload() const {
  // Caller holds mutex_.
  const fs::path manifest = root_ / std::string(kRevisionsName);
  std::error_code ec;
  const bool present = fs::is_regular_file(manifest, ec);
  std::optional<fs::file_time_type> time;
  std::uintmax_t size = 0;
  if (present) {
    time = fs::last_write_time(manifest, ec);
    if (ec) time.reset();
    size = fs::file_size(manifest, ec);
    if (ec) size = 0;
  }
  if (loaded_once_ && present == loaded_present_ && time == loaded_time_ && size == loaded_size_) return;
  Revisions fresh;
  if (present) {
    // A manifest that cannot be read counts as empty, so files fall back to the FileInfo defaults.
    fresh = ParseRevisions(ReadWholeFile(manifest).value_or(std::string()));
  }
  revisions_ = std::move(fresh);
  loaded_once_ = true;
  loaded_present_ = present;
  loaded_time_ = time;
  loaded_size_ = size;
}

// Returns a copy made under the lock, since a later Reload may replace the map. Must not be called
// with mutex_ held, as the mutex is not recursive.
FileInfo Site::InfoFor(const std::string& rel) const {
  std::lock_guard lock(mutex_);
  Reload();
  const auto it = revisions_.files.find(rel);
  return it == revisions_.files.end() ? FileInfo{} : it->second;
}

std::vector<std::string> Site::RevisionErrors() const {
  std::lock_guard lock(mutex_);
  Reload();
  return revisions_.errors;
}

bool Site::IsDirectory(const std::string& rel) const {
  if (!IsVisiblePath(rel)) return false;
  std::error_code ec;
  // Symbolic links below the root are not followed and so are not directories here; the root
  // itself may be a link.
  const auto st = fs::symlink_status(Join(root_, rel), ec);
  if (ec) return false;
  return rel.empty() ? fs::is_directory(fs::status(root_, ec)) : fs::is_directory(st);
}

std::optional<FileInfo> Site::FindFile(const std::string& rel) const {
  if (rel.empty() || !IsVisiblePath(rel) || rel.find('/') == std::string::npos) return std::nullopt;
  const std::string_view name = std::string_view(rel).substr(rel.rfind('/') + 1);
  if (name == kRevisionsName) return std::nullopt;
  std::error_code ec;
  const auto st = fs::symlink_status(Join(root_, rel), ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  return InfoFor(rel);
}

std::optional<Directory> Site::ListDirectory(const std::string& rel) const {
  if (!IsDirectory(rel)) return std::nullopt;
  Directory out;
  out.path = rel;
  std::error_code ec;
  fs::directory_iterator it(Join(root_, rel), ec);
  if (ec) return std::nullopt;
  std::vector<std::string> dir_names, file_names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // A separate error code lets one unreadable entry be skipped without disturbing the loop's own
    // ec.
    std::error_code sec;
    const auto st = it->symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      dir_names.push_back(name);
    } else if (fs::is_regular_file(st) && !rel.empty() && name != kRevisionsName) {
      file_names.push_back(name);
    }
  }
  // The iterator gives names in no particular order.
  std::sort(dir_names.begin(), dir_names.end());
  std::sort(file_names.begin(), file_names.end());
  for (auto& n : dir_names) out.dirs.push_back(Entry{std::move(n), {}});
  {
    // One lock covers the whole batch, so all files of a listing show the same state of the
    // manifest. The map is read directly because InfoFor would lock mutex_ again.
    std::lock_guard lock(mutex_);
    Reload();
    for (auto& n : file_names) {
      const auto found = revisions_.files.find(rel + "/" + n);
      out.files.push_back(Entry{n, found == revisions_.files.end() ? FileInfo{} : found->second});
    }
  }
  return out;
}

}  // namespace pelmor_sample
