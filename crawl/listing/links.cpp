#include "crawl/listing/links.h"

#include <optional>
#include <set>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/html_refs.h"
#include "crawl/listing/link_resolve.h"
#include "mirror/url_path.h"

namespace {

// Removed files: the viewers list them in this folder, which no checkout has.
constexpr std::string_view KAtticName = "Attic";

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsHrefName(std::string_view page, std::size_t at) {
  constexpr std::string_view name = "href";
  if (page.size() - at < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((page[at + i] | 0x20) != name[i]) return false;
  // An attribute name starts after white space; "xhref" or "data-href" are other names.
  return at > 0 && IsHtmlSpace(page[at - 1]);
}

std::size_t SkipSpaces(std::string_view page, std::size_t at) {
  while (at < page.size() && IsHtmlSpace(page[at])) ++at;
  return at;
}

// The value of the attribute whose "=" may follow `at`; `at` moves past what was read.
std::optional<std::string_view> AttributeValue(std::string_view page, std::size_t& at) {
  at = SkipSpaces(page, at);
  if (at >= page.size() || page[at] != '=') return std::nullopt;
  at = SkipSpaces(page, at + 1);
  if (at >= page.size()) return std::nullopt;
  const char quote = page[at];
  if (quote == '"' || quote == '\'') {
    const auto end = page.find(quote, at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const auto value = page.substr(at + 1, end - at - 1);
    at = end + 1;
    return value;
  }
  const auto from = at;
  while (at < page.size() && !IsHtmlSpace(page[at]) && page[at] != '>') ++at;
  return page.substr(from, at - from);
}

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
std::string FolderOf(const TLinkOrigin& origin, std::string_view pageTarget) {
  const std::string self = ResolveLink("", origin, pageTarget).value_or("/");
  std::string folder = self.substr(0, self.find('?'));
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::vector<std::string_view> HrefValuesOf(std::string_view page) {
  std::vector<std::string_view> values;
  for (std::size_t at = page.find_first_of("hH"); at != std::string_view::npos;
       at = page.find_first_of("hH", at)) {
    if (!IsHrefName(page, at)) {
      ++at;
      continue;
    }
    at += 4;
    if (const auto value = AttributeValue(page, at)) values.push_back(*value);
  }
  return values;
}

std::vector<TListedTarget> ReadListingLinks(std::string_view page, const TLinkOrigin& origin,
                                            std::string_view pageTarget) {
  const std::string folder = FolderOf(origin, pageTarget);
  const std::string_view pageQuery = QueryOfTarget(pageTarget);
  std::vector<TListedTarget> targets;
  std::set<std::string, std::less<>> names;
  for (const auto href : HrefValuesOf(page)) {
    const auto resolved = ResolveLink(DecodeHtmlRefs(href), origin, pageTarget);
    if (!resolved) continue;
    auto target = ClassifyLink(*resolved, folder, pageQuery);
    if (!target) continue;
    const std::string_view path = target->FKind == TTargetKind::File ? target->FMirrorPath : PathOfTarget(target->FTarget);
    if (!names.insert(std::string(path.substr(folder.size()))).second) continue;
    targets.push_back(std::move(*target));
  }
  return targets;
}
