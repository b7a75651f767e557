// The link reader on arbitrary pages (the first line, when there is one, names the page's
// own target): whatever it keeps is a direct child of the listing's folder, written as a
// request line can carry it, a listing ending in "/" with at most the parameters that choose
// a repository or branch, or a file fetched with exactly one revision parameter and those,
// each name once. The pieces it is built on keep their
// own promises: references only shrink the text, a resolved link is a clean path from "/".
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/html_refs.h"
#include "crawl/listing/link_resolve.h"
#include "crawl/listing/links.h"
#include "mirror/url_path.h"

namespace {

const TLinkOrigin KOrigin{"http", "h", 80};

bool IsRequestByte(char c) { return c > 0x20 && c < 0x7F; }

bool IsCleanTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') return false;
  for (char c : target)
    if (!IsRequestByte(c) || c == '#') return false;
  const auto path = target.substr(0, target.find('?'));
  if (path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos) return false;
  return !path.ends_with("/.") && !path.ends_with("/..");
}

void CheckTarget(const TListedTarget& t, const std::string& folder, std::set<std::string>& names) {
  if (!IsCleanTarget(t.FTarget)) __builtin_trap();
  const auto mark = t.FTarget.find('?');
  const std::string_view query = QueryOfTarget(t.FTarget);
  if (t.FKind == TTargetKind::Listing) {
    const std::string_view target = std::string_view(t.FTarget).substr(0, mark);
    if (!target.starts_with(folder) || !target.ends_with('/')) __builtin_trap();
    if (mark != std::string::npos && (query.empty() || ChoosingQueryOf(query, KAnyViewerChoosing) != query))
      __builtin_trap();
    const auto name = target.substr(folder.size());
    if (name.size() < 2 || name.find('/') != name.size() - 1 || name == "Attic/") __builtin_trap();
    if (!names.insert(std::string(name)).second) __builtin_trap();
    return;
  }
  const std::string_view path = t.FMirrorPath;
  if (!path.starts_with(folder) || path.size() == folder.size()) __builtin_trap();
  const auto name = path.substr(folder.size());
  if (name.find('/') != std::string_view::npos || t.FRevision.empty() ||
      t.FRevision.find('&') != std::string::npos)
    __builtin_trap();
  if (!t.FTarget.starts_with(t.FMirrorPath + "?")) __builtin_trap();
  int revisions = 0;
  for (const auto& parameter : QueryParametersOf(query)) {
    if (IsChoosing(parameter, KAnyViewerChoosing)) continue;
    if ((parameter.FName != "rev" && parameter.FName != "revision") || parameter.FValue != t.FRevision) __builtin_trap();
    ++revisions;
  }
  if (revisions != 1) __builtin_trap();
  if (!names.insert(std::string(name)).second) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  std::string pageTarget = "/v.cgi/mod/";
  std::string_view page = input;
  if (newline != std::string_view::npos) {
    pageTarget = "/" + std::string(input.substr(0, newline));
    page = input.substr(newline + 1);
  }
  // The folder the reader takes children from, as a request line would carry it.
  const auto resolvedPage = ResolveLink("", KOrigin, pageTarget);
  if (!resolvedPage || !IsCleanTarget(*resolvedPage)) __builtin_trap();

  if (DecodeHtmlRefs(page).size() > page.size()) __builtin_trap();
  if (page.find('&') == std::string_view::npos && DecodeHtmlRefs(page) != page) __builtin_trap();
  for (const auto href : HrefValuesOf(page)) {
    if (href.data() < page.data() || href.data() + href.size() > page.data() + page.size()) __builtin_trap();
    if (const auto target = ResolveLink(DecodeHtmlRefs(href), KOrigin, pageTarget); target && !IsCleanTarget(*target))
      __builtin_trap();
  }

  std::string folder = resolvedPage->substr(0, resolvedPage->find('?'));
  if (folder.back() != '/') folder += '/';
  std::set<std::string> names;
  for (const auto& target : ReadListingLinks(page, KOrigin, pageTarget)) CheckTarget(target, folder, names);
  return 0;
}
