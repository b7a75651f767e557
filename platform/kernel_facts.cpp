#include "platform/kernel_facts.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>

#include "platform/whole_file.h"

namespace {

// The number at the start of `text`, which then starts after it; nullopt without digits.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The kB value of the line that starts with `label` in `meminfo`, in bytes.
std::optional<std::uint64_t> KiloBytesLine(std::string_view meminfo, std::string_view label) {
  for (std::size_t at = 0; at < meminfo.size();) {
    const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(label)) continue;
    line.remove_prefix(label.size());
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    const auto kiloBytes = TakeNumber(line);
    // The unit is fixed; a line without it is not the one described.
    if (!kiloBytes || line != " kB" || *kiloBytes > UINT64_MAX / 1024) return std::nullopt;
    return *kiloBytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> UnwrittenBytesOf(std::string_view meminfo) {
  const auto dirty = KiloBytesLine(meminfo, "Dirty:");
  const auto writeback = KiloBytesLine(meminfo, "Writeback:");
  if (!dirty || !writeback || *dirty > UINT64_MAX - *writeback) return std::nullopt;
  return *dirty + *writeback;
}

std::optional<std::uint64_t> UnwrittenBytesNow() {
  const auto text = ReadWhole("/proc/meminfo");
  if (!text) return std::nullopt;
  return UnwrittenBytesOf(*text);
}

bool IsReleaseAtLeast(std::string_view release, unsigned major, unsigned minor) {
  const auto hasMajor = TakeNumber(release);
  if (!hasMajor || !release.starts_with('.')) return false;
  release.remove_prefix(1);
  const auto hasMinor = TakeNumber(release);
  if (!hasMinor) return false;
  return *hasMajor != major ? *hasMajor > major : *hasMinor >= minor;
}

bool KernelIsAtLeast(unsigned major, unsigned minor) {
  utsname name;
  return uname(&name) == 0 && IsReleaseAtLeast(name.release, major, minor);
}
