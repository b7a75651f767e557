/*
 * Searches only the named revision's stretch of the log page, so another entry's removal mark is
 * not counted.
 */
#include "crawl/branch_removal.h"

#include <string>

namespace {

constexpr std::string_view KRemoved = "<b><i>FILE REMOVED</i></b>";
constexpr std::string_view KEntryEnd = "<hr";

}  // namespace

bool LogMarksRevisionRemoved(std::string_view logPage, std::string_view revision) {
  if (revision.empty()) return false;
  // The closing quote keeps 1.1 from matching the anchor of 1.10.
  const std::string anchor = "<a name=\"rev" + std::string(revision) + "\">";
  const auto at = logPage.find(anchor);
  if (at == std::string_view::npos) return false;
  const auto entry = logPage.substr(at + anchor.size());
  return entry.substr(0, entry.find(KEntryEnd)).find(KRemoved) != std::string_view::npos;
}
