// The rules on the parameters that choose what a viewer shows, on arbitrary targets (the
// input's first line is the source's target, the rest a tag): a reduced target keeps its
// path, only choosing parameters in the order written, and reduces to itself; a page's own
// choice is always agreed with; a source's folder is the mirror folder exactly when nothing
// is chosen, and never leaves it.
#include <cstdint>
#include <string>
#include <string_view>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/reader.h"
#include "crawl/source_folder.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"

namespace {

void CheckParameters(std::string_view query) {
  for (const auto& parameter : QueryParametersOf(query)) {
    if (parameter.FText.empty() || parameter.FText.find_first_of("&;") != std::string_view::npos) __builtin_trap();
    if (parameter.FText.data() < query.data() || parameter.FText.data() + parameter.FText.size() > query.data() + query.size())
      __builtin_trap();
    if (!parameter.FText.starts_with(parameter.FName) || !parameter.FText.ends_with(parameter.FValue)) __builtin_trap();
  }
}

void CheckReduced(std::string_view target) {
  const std::string reduced = ChoosingTargetOf(target, KAnyViewerChoosing);
  if (!reduced.starts_with(PathOfTarget(target))) __builtin_trap();
  if (ChoosingTargetOf(reduced, KAnyViewerChoosing) != reduced) __builtin_trap();
  // What is kept is a subsequence of what was written.
  std::string_view rest = QueryOfTarget(target);
  for (const auto& parameter : QueryParametersOf(QueryOfTarget(reduced))) {
    if (!IsChoosing(parameter, KAnyViewerChoosing)) __builtin_trap();
    const auto at = rest.find(parameter.FText);
    if (at == std::string_view::npos) __builtin_trap();
    rest.remove_prefix(at + parameter.FText.size());
  }
  if (!ChoosesAsThePage(QueryOfTarget(target), QueryOfTarget(target), KAnyViewerChoosing)) __builtin_trap();
  if (!ChoosesAsThePage(QueryOfTarget(reduced), QueryOfTarget(target), KAnyViewerChoosing)) __builtin_trap();
}

void CheckFolder(std::string_view target, std::string_view tag) {
  const TListedTarget first = SourceTargetOf("/" + std::string(target));
  if (first.FKind == TTargetKind::Listing && first.FTarget != ChoosingTargetOf("/" + std::string(target), KAnyViewerChoosing))
    __builtin_trap();
  TSourceAddress source;
  source.FHostText = "h";
  std::string folder;
  try {
    folder = SourceFolderOf("/m", source, first.FTarget, tag);
  } catch (const ECrawlError&) {
    return;
  }
  const bool chooses = !tag.empty() || !ChoosingQueryOf(QueryOfTarget(first.FTarget), KAnyViewerChoosing).empty();
  if ((folder == "/m") == chooses) __builtin_trap();
  if (chooses && !folder.starts_with("/m/h/")) __builtin_trap();
  if (folder.find('\0') != std::string::npos || folder.find("/../") != std::string::npos || folder.ends_with("/.."))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view target = input.substr(0, newline);
  const std::string_view tag = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  CheckParameters(QueryOfTarget(target));
  CheckReduced(target);
  CheckFolder(target, tag);
  return 0;
}
