#include "crawl/listing/links.h"

#include <optional>
#include <set>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/html_tags.h"
#include "crawl/listing/link_resolve.h"
#include "mirror/url_path.h"

namespace {

// A file's query as it is fetched: its first revision parameter and the parameters that
// choose its repository or branch, as and in the order the link writes them; nothing when it
// has no revision parameter. The rest only chose how the file is shown.
std::optional<std::string> FileQueryOf(std::string_view query, std::string_view& revision) {
  std::string kept;
  bool found = false;
  for (const auto& parameter : QueryParametersOf(query)) {
    const bool first = !found && IsRevision(parameter);
    if (!first && !IsChoosing(parameter, KAnyViewerChoosing)) continue;
    if (first) {
      found = true;
      revision = parameter.FValue;
    }
    AppendParameter(kept, parameter);
  }
  if (!found) return std::nullopt;
  return kept;
}

// What a resolved link is to the listing whose folder (ending in "/") and query are given,
// if anything.
std::optional<TListedTarget> ClassifyLink(const std::string& target, std::string_view folder,
                                          std::string_view pageQuery) {
  const auto mark = target.find('?');
  const std::string_view path = std::string_view(target).substr(0, mark);
  if (!path.starts_with(folder) || path.size() == folder.size()) return std::nullopt;
  const auto name = path.substr(folder.size());
  const auto slash = name.find('/');
  if (slash == 0) return std::nullopt;
  const std::string_view query = QueryOfTarget(target);
  if (!ChoosesAsThePage(query, pageQuery, KAnyViewerChoosing)) return std::nullopt;
  if (slash == name.size() - 1) {
    if (name.substr(0, slash) == KAtticName) return std::nullopt;
    return TListedTarget{TTargetKind::Listing, ChoosingTargetOf(target, KAnyViewerChoosing), {}, {}, {}};
  }
  if (slash != std::string_view::npos || mark == std::string::npos) return std::nullopt;
  std::string_view revision;
  const auto fileQuery = FileQueryOf(query, revision);
  if (!fileQuery) return std::nullopt;
  return TListedTarget{TTargetKind::File, std::string(path).append("?").append(*fileQuery), std::string(path),
                       std::string(revision), {}};
}

// The folder whose children the page lists: its own path as its links resolve, with a final
// "/" (a listing may be fetched without it).
std::string ListedFolderOf(const TLinkOrigin& origin, std::string_view pageTarget) {
  const std::string self = ResolveLink("", origin, pageTarget).value_or("/");
  std::string folder = self.substr(0, self.find('?'));
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::vector<std::string_view> HrefValuesOf(std::string_view page) {
  std::vector<std::string_view> values;
  for (auto href = NextAttribute(page, "href", 0, TAttributeRules::AsBrowsers); href;
       href = NextAttribute(page, "href", href->FEnd, TAttributeRules::AsBrowsers))
    values.push_back(href->FValue);
  return values;
}

std::vector<TListedTarget> ReadListingLinks(std::string_view page, const TLinkOrigin& origin,
                                            std::string_view pageTarget) {
  const std::string folder = ListedFolderOf(origin, pageTarget);
  const std::string_view pageQuery = QueryOfTarget(pageTarget);
  std::vector<TListedTarget> targets;
  std::set<std::string, std::less<>> names;
  for (const auto href : HrefValuesOf(page)) {
    const auto resolved = ResolveHref(href, origin, pageTarget);
    if (!resolved) continue;
    auto target = ClassifyLink(*resolved, folder, pageQuery);
    if (!target) continue;
    const std::string_view path = target->FKind == TTargetKind::File ? target->FMirrorPath : PathOfTarget(target->FTarget);
    if (!names.insert(std::string(path.substr(folder.size()))).second) continue;
    targets.push_back(std::move(*target));
  }
  return targets;
}
