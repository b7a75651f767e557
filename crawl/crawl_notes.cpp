#include "crawl/crawl_notes.h"

#include <cstdio>
#include <iterator>

std::string MirrorNote(const std::string& mirrorRoot) {
  return "== mirror folder " + (mirrorRoot.empty() ? std::string("/") : mirrorRoot);
}

std::string ByteSizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Rounded the way it is shown, so 1023.95 KiB becomes "1.0 MiB", never "1024.0 KiB".
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}
