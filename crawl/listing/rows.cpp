#include "crawl/listing/rows.h"

#include <optional>
#include <set>
#include <string>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/html_tags.h"
#include "crawl/listing/link_resolve.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"

namespace {

constexpr std::string_view KTableStart = "<table class=\"dir\"";
constexpr std::string_view KTableEnd = "</table>";
constexpr std::string_view KPathLinks = "Current directory:";
constexpr std::string_view KDownload = "~checkout~/";
// What a listing is asked with to show the files in its Attic; on a branch, those are files the
// branch has that the trunk removed or never had.
constexpr std::string_view KShowAttic = "hideattic=0";
constexpr const char* KMsgNoTable = "this FreeBSD-CVSweb page is not a directory listing (it has no directory table)";
constexpr const char* KMsgNoScript = "the path links of this FreeBSD-CVSweb listing do not lead above it: ";

// The value of one attribute of a tag, read as FreeBSD-CVSweb writes it: quoted, the name in
// lower case.
std::optional<std::string_view> ValueOf(std::string_view tag, std::string_view name) {
  return AttributeOf(tag, name, TAttributeRules::AsWritten);
}

// The script's own folder ("/cgi-bin/cvsweb/"): the first of the listing's path links, which
// cvsweb writes absolute and which starts at the repository's top; a listing without path
// links is that top itself.
std::string ScriptFolder(std::string_view page, const TLinkOrigin& origin, std::string_view pageTarget) {
  const std::string listing(UrlFolderOf(pageTarget));
  const auto links = page.find(KPathLinks);
  if (links == std::string_view::npos) return listing;
  const auto paragraph = page.substr(links, page.find("</p>", links) - links);
  const auto anchors = TagsOf(paragraph, "a");
  if (anchors.empty()) return listing;
  const auto href = ValueOf(anchors.front(), "href").value_or("");
  const auto top = ResolveHref(href, origin, pageTarget);
  const std::string folder = top ? std::string(top->substr(0, top->find('?'))) : std::string();
  if (folder.empty() || folder.back() != '/' || !listing.starts_with(folder)) Fail(KMsgNoScript + std::string(href));
  return folder;
}

// The one path segment that `path` adds to `folder`, or nothing when it is not a direct child.
std::optional<std::string_view> ChildName(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder) || path.size() == folder.size()) return std::nullopt;
  const auto name = path.substr(folder.size());
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  return name;
}

// The value of the first "rev=" parameter of a query ("rev=1.4;hideattic=0"; ";" and "&"
// both separate), empty when it has none.
std::string_view RevisionParameter(std::string_view query) {
  for (const auto& parameter : QueryParametersOf(query))
    if (parameter.FText.starts_with("rev=")) return parameter.FValue;
  return {};
}

class TRowReader {
public:
  TRowReader(const TLinkOrigin& origin, std::string_view pageTarget, std::string script)
      : FOrigin(origin), FPageTarget(pageTarget), FPageQuery(QueryOfTarget(pageTarget)), FFolder(UrlFolderOf(pageTarget)),
        FScript(std::move(script)), FBranch(ChoosesABranch(FPageQuery)), FBranchAttic(FBranch && ShowsAttic(FPageQuery)) {}

  void ReadRow(std::string_view row) {
    const auto cells = TagsOf(row, "td");
    if (cells.empty()) return;
    const auto kind = ValueOf(cells.front(), "class");
    if (kind == "dir") return ReadFolderRow(row);
    if (kind == "file") return ReadFileRow(row);
  }

  std::vector<TListedTarget> Take() { return std::move(FTargets); }
  // On a branch's listing not asked to show its Attic: the page's own link that shows it, as
  // written (its choices and "hideattic=0"), when the page has an Attic.
  const std::optional<std::string>& AtticShown() const { return FAtticShown; }

private:
  // The first link of the row to a sub-folder; the parent's and the Attic toggle's lead elsewhere.
  void ReadFolderRow(std::string_view row) {
    for (const auto tag : TagsOf(row, "a")) {
      const auto target = ResolveHref(ValueOf(tag, "href").value_or(""), FOrigin, FPageTarget);
      if (!target) continue;
      const std::string_view path = PathOf(*target);
      if (path.empty() || path.back() != '/') continue;
      const auto name = ChildName(path.substr(0, path.size() - 1), FFolder);
      if (name == KAtticName && FBranch && !FBranchAttic) FindAtticToggle(row);
      if (!name || *name == KAtticName) continue;
      if (!ChoosesAsThePage(QueryOfTarget(*target), FPageQuery, KAnyViewerChoosing)) return;
      if (Keep(*name)) FTargets.push_back({TTargetKind::Listing, FolderTargetOf(*target), {}, {}, {}});
      return;
    }
  }

  // The revision link. One that leads into the Attic names a removed file, except on a
  // branch's listing that shows the Attic: there it names a file the branch has.
  void ReadFileRow(std::string_view row) {
    for (const auto tag : TagsOf(row, "a")) {
      if (ValueOf(tag, "class") != "display-link") continue;
      const auto target = ResolveHref(ValueOf(tag, "href").value_or(""), FOrigin, FPageTarget);
      if (!target) return;
      auto name = ChildName(PathOf(*target), FFolder);
      const std::string attic = FFolder + std::string(KAtticName) + "/";
      bool inAttic = false;
      if (!name && FBranchAttic) {
        name = ChildName(PathOf(*target), attic);
        inAttic = name.has_value();
      }
      const auto question = target->find('?');
      if (!name || question == std::string::npos) return;
      const std::string_view query = std::string_view(*target).substr(question + 1);
      const std::string revision(RevisionParameter(query));
      if (revision.empty() || !ChoosesAsThePage(query, FPageQuery, KAnyViewerChoosing) || !Keep(*name)) return;
      const std::string relative = (inAttic ? attic : FFolder).substr(FScript.size()) + std::string(*name);
      // The download asks the repository and branch the link chose, after its revision, each
      // after a "&".
      std::string download = FScript + std::string(KDownload) + relative + "?rev=" + revision;
      for (const auto& parameter : QueryParametersOf(query))
        if (IsChoosing(parameter, KAnyViewerChoosing)) download.append("&").append(parameter.FText);
      FTargets.push_back({TTargetKind::File, std::move(download), FFolder + std::string(*name), revision,
                          LogTargetOf(row, FScript + relative)});
      return;
    }
  }

  // The file's log page (at `path`): the link of its name cell, with what it chooses.
  std::string LogTargetOf(std::string_view row, std::string_view path) const {
    for (const auto tag : TagsOf(row, "a")) {
      const auto target = ResolveHref(ValueOf(tag, "href").value_or(""), FOrigin, FPageTarget);
      if (target && PathOf(*target) == path) return ChoosingTargetOf(*target, KAnyViewerChoosing);
    }
    return {};
  }

  // A listing as the link leads to it, with what it chooses as written; on a branch's listing
  // (and for the link that asks it so) showing the Attic too.
  std::string FolderTargetOf(const std::string& target, bool showAttic) const {
    std::string kept;
    for (const auto& parameter : QueryParametersOf(QueryOfTarget(target)))
      if (IsChoosing(parameter, KAnyViewerChoosing) || (showAttic && parameter.FText == KShowAttic))
        AppendParameter(kept, parameter);
    return std::string(PathOf(target)) + (kept.empty() ? "" : "?") + kept;
  }
  std::string FolderTargetOf(const std::string& target) const { return FolderTargetOf(target, FBranchAttic); }

  // The Attic row's link back to this listing with the Attic shown.
  void FindAtticToggle(std::string_view row) {
    for (const auto tag : TagsOf(row, "a")) {
      const auto target = ResolveHref(ValueOf(tag, "href").value_or(""), FOrigin, FPageTarget);
      if (!target || PathOf(*target) != FFolder || !ShowsAttic(QueryOfTarget(*target))) continue;
      if (ChoosesAsThePage(QueryOfTarget(*target), FPageQuery, KAnyViewerChoosing)) FAtticShown = FolderTargetOf(*target, true);
      return;
    }
  }

  static bool ChoosesABranch(std::string_view query) {
    for (const auto& parameter : QueryParametersOf(query))
      if (IsTagChoice(parameter, KAnyViewerChoosing)) return true;
    return false;
  }

  static bool ShowsAttic(std::string_view query) {
    for (const auto& parameter : QueryParametersOf(query))
      if (parameter.FText == KShowAttic) return true;
    return false;
  }

  static std::string_view PathOf(const std::string& target) {
    return std::string_view(target).substr(0, target.find('?'));
  }

  // True the first time a name comes up on this page.
  bool Keep(std::string_view name) { return FNames.insert(std::string(name)).second; }

  const TLinkOrigin& FOrigin;
  std::string_view FPageTarget;
  std::string_view FPageQuery;
  std::string FFolder;
  std::string FScript;
  bool FBranch;       // the page lists a branch or tag
  bool FBranchAttic;  // and shows its Attic
  std::optional<std::string> FAtticShown;
  std::set<std::string> FNames;
  std::vector<TListedTarget> FTargets;
};

}  // namespace

std::vector<TListedTarget> ReadListingRows(std::string_view page, const TLinkOrigin& origin,
                                             std::string_view pageTarget) {
  const auto start = page.find(KTableStart);
  if (start == std::string_view::npos) Fail(KMsgNoTable);
  TRowReader reader(origin, pageTarget, ScriptFolder(page.substr(0, start), origin, pageTarget));
  const auto table = page.substr(start, page.find(KTableEnd, start) - start);
  // One row runs from its "<tr" to the next one.
  auto rows = TagsOf(table, "tr");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto from = static_cast<std::size_t>(rows[i].data() - table.data());
    const auto to = i + 1 < rows.size() ? static_cast<std::size_t>(rows[i + 1].data() - table.data()) : table.size();
    reader.ReadRow(table.substr(from, to - from));
  }
  // A branch's files in the Attic are listed only when asked: the page is asked again so.
  if (reader.AtticShown()) return {TListedTarget{TTargetKind::Listing, *reader.AtticShown(), {}, {}, {}}};
  return reader.Take();
}
