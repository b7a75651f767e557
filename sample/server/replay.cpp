/*
 * Loads a whole recording into a map at construction; after that, lookups only read memory and the
 * map no longer changes.
 */
#include "replay.h"

#include "text_file.h"

#include <stdexcept>

namespace pelmor_sample {

namespace {


}  // namespace

std::vector<ReplayEntry> ParseReplayManifest(std::string_view text, std::vector<std::string>* errors) {
  std::vector<ReplayEntry> out;
  int number = 0;
  while (!text.empty()) {
    // Counted before empty lines are skipped, so that messages give the real position in the
    // manifest.
    ++number;
    const std::string_view line = TakeLine(text);
    if (line.empty()) continue;
    const std::size_t tab = line.rfind('\t');
    // A tab at either end would leave the target or the file name empty, so it is refused like a
    // missing tab.
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) {
      if (errors) errors->push_back("manifest.tsv line " + std::to_string(number) + ": expected `target<TAB>file`");
      continue;
    }
    out.push_back(ReplayEntry{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return out;
}

Replay::Replay(const std::filesystem::path& recdir) {
  const auto manifest_path = recdir / "manifest.tsv";
  const auto manifest = ReadWholeFile(manifest_path);
  if (!manifest) throw std::runtime_error("cannot read " + manifest_path.string());
  std::vector<std::string> errors;
  const auto entries = ParseReplayManifest(*manifest, &errors);
  // One malformed line rejects the whole recording, and only the first error is reported.
  if (!errors.empty()) throw std::runtime_error(errors.front());
  for (const auto& e : entries) {
    const auto bytes = ReadWholeFile(recdir / e.file);
    if (!bytes) throw std::runtime_error("cannot read " + (recdir / e.file).string() + " (named in manifest.tsv)");
    // A target listed twice keeps its last file, so Size counts distinct targets.
    responses_.insert_or_assign(e.target, *bytes);
  }
}

const std::string* Replay::Find(std::string_view target) const {
  // The map's std::less<> allows a lookup by string_view without building a string.
  const auto it = responses_.find(target);
  return it == responses_.end() ? nullptr : &it->second;
}

}  // namespace pelmor_sample
