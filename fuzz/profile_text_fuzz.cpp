// The store reader on arbitrary files. What was parsed renders back to the same bytes; a
// key that is set reads back with its value and leaves every other key as it was; and when
// AppendixFor offers bytes to append, they are exactly what Set and Render would add.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/profile_format.h"

namespace {

// The names before "=" on the file's lines: every key another reader could ask for.
std::vector<std::string> CandidateKeys(const std::string& bytes) {
  std::vector<std::string> keys;
  for (std::size_t from = 0; from < bytes.size();) {
    auto end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(from, end - from);
    if (const auto eq = line.find('='); eq != std::string::npos) {
      std::string key = line.substr(0, eq);
      while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.erase(0, 1);
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
      keys.push_back(key);
    }
    from = end + 1;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const char* const KSections[] = {"rev", "REV", "other"};
  const std::string section = KSections[input.ConsumeIntegralInRange<int>(0, 2)];
  const std::string key = input.ConsumeRandomLengthString(24);
  const std::string value = input.ConsumeRandomLengthString(24);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const TProfileText text(bytes);
  if (text.Render() != bytes || text.RenderedSize() != bytes.size()) __builtin_trap();
  // Only lines that read back as written are ever set.
  if (!IsFaithfulProfileLine(key, value)) return 0;

  TProfileText changed(bytes);
  changed.Set(section, key, value);
  const std::string rendered = changed.Render();
  if (changed.RenderedSize() != rendered.size()) __builtin_trap();
  if (const auto appendix = text.AppendixFor(section, key, value); appendix && bytes + *appendix != rendered)
    __builtin_trap();
  const TProfileText reread(rendered);
  if (reread.Find(section, key) != value) __builtin_trap();
  for (const auto& other : CandidateKeys(bytes)) {
    if (other == key) continue;
    for (const char* s : KSections)
      if (reread.Find(s, other) != text.Find(s, other)) __builtin_trap();
  }
  return 0;
}
