/*
 * Turns a mirror on disk into a map of path to bytes, then judges that map without touching the
 * disk again. The store parser and the temporary-file filter both work on such a snapshot, so one
 * taken before a fault and one taken after can be compared at leisure. The loss count brings them
 * together: it compares two snapshots with the known revisions, then checks what the stores in the
 * later one claim. Nothing here keeps state between calls.
 */
#include "tests/faults/mirror_audit.h"

#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
const std::string KStoreName = "Pelmor.ini";

std::string FileNameOf(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Keeps the trailing slash, so that a store's folder and a key join directly: "m/" and "a.c" give
// "m/a.c". A path without a slash gives an empty folder, and the key then stands alone.
std::string FolderOf(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

bool IsStore(const std::string& relative) { return FileNameOf(relative) == KStoreName; }

bool IsTemporary(const std::string& relative) { return FileNameOf(relative).rfind(":pelmor-", 0) == 0; }

// Null means the path or revision is unknown, which differs from a known revision with no bytes.
// The pointer refers into `contents` and is valid only while that map holds the entry.
const std::string* ContentOf(const TRevisionContents& contents, const std::string& path,
                             const std::string& revision) {
  const auto file = contents.find(path);
  if (file == contents.end()) return nullptr;
  const auto found = file->second.find(revision);
  return found == file->second.end() ? nullptr : &found->second;
}

bool IsKnownRevision(const TRevisionContents& contents, const std::string& path, const std::string& bytes) {
  const auto file = contents.find(path);
  if (file == contents.end()) return false;
  for (const auto& [revision, complete] : file->second)
    if (complete == bytes) return true;
  return false;
}

}  // namespace

TMirrorFiles ReadMirror(const std::string& root) {
  TMirrorFiles files;
  std::error_code error;
  // The error_code overloads make a missing root give an empty map, and a failed step ends the
  // walk with the files read so far.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    files[fs::relative(it->path(), root).string()] = ReadFileBytes(it->path());
  }
  return files;
}

std::map<std::string, std::string> RecordedRevisions(const TMirrorFiles& files) {
  std::map<std::string, std::string> recorded;
  for (const auto& [path, bytes] : files) {
    if (!IsStore(path)) continue;
    std::istringstream lines(bytes);
    bool inRev = false;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        // Any other section header switches recording off again, so keys outside "[rev]" are
        // ignored.
        inRev = line == "[rev]";
        continue;
      }
      const auto eq = line.find('=');
      // The split is at the first '=', so a later one stays in the revision. If a key is repeated,
      // its last line wins.
      if (inRev && eq != std::string::npos) recorded[FolderOf(path) + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return recorded;
}

std::vector<std::string> TemporaryFiles(const TMirrorFiles& files) {
  std::vector<std::string> temporary;
  for (const auto& [path, bytes] : files)
    if (IsTemporary(path)) temporary.push_back(path);
  return temporary;
}

std::uint64_t BytesLost(const TMirrorFiles& before, const TMirrorFiles& after,
                        const TRevisionContents& contents,
                        const std::map<std::string, std::string>& listed) {
  std::uint64_t lost = 0;
  for (const auto& [path, old] : before) {
    if (IsStore(path) || IsTemporary(path)) continue;
    const auto now = after.find(path);
    // Any known revision will do, older or newer, because a crawl may rightly have replaced the
    // file.
    if (now != after.end() && (now->second == old || IsKnownRevision(contents, path, now->second))) continue;
    lost += old.size();
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path) && !IsStore(path) && !IsTemporary(path) && !IsKnownRevision(contents, path, bytes))
      lost += bytes.size();
  // This pass is independent of the two above, so one damaged file can count there and again here
  // through its store entry.
  for (const auto& [path, revision] : RecordedRevisions(after)) {
    const std::string* now = after.count(path) ? &after.at(path) : nullptr;
    const std::string* claimed = ContentOf(contents, path, revision);
    if (now && claimed && *now == *claimed) continue;
    const auto current = listed.find(path);
    if (current != listed.end() && current->second != revision) {
      const std::string* latest = ContentOf(contents, path, current->second);
      if (now && latest && *now == *latest) continue;
    }
    // An entry whose revision is not in `contents` has no known size, so the size of the file on
    // disk stands in for it.
    lost += claimed ? claimed->size() : (now ? now->size() : 0);
  }
  return lost;
}
