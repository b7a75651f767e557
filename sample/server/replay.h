// Replay mode: answers recorded targets with the recorded raw bytes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor_sample {

// One line of manifest.tsv: the exact target, then TAB, then the response
// file's path relative to the recording folder.
struct ReplayEntry {
  std::string target;
  std::string file;
};

// Parses manifest.tsv text. A line splits at its LAST tab (targets may hold any
// byte but LF). Empty lines are skipped; lines with no tab go to `errors`.
std::vector<ReplayEntry> ParseReplayManifest(std::string_view text, std::vector<std::string>* errors);

class Replay {
public:
  // Reads RECDIR/manifest.tsv and every response file it names (all kept in
  // memory). Throws std::runtime_error with a readable message on failure.
  explicit Replay(const std::filesystem::path& recdir);

  // The recorded raw answer (status line, head, body) for an exact target.
  const std::string* Find(std::string_view target) const;

  std::size_t Size() const { return responses_.size(); }

private:
  std::map<std::string, std::string, std::less<>> responses_;
};

}  // namespace pelmor_sample
