// The FreeBSD-CVSweb listing reader on arbitrary pages: it fails only with a crawl error,
// and what it lists is always what a listing of this folder may list. A folder is a direct
// child of it other than the Attic; a file is a direct child mirrored where it is listed, fetched
// from the download form of the same path under a script folder above the listing, with a
// revision that is one query parameter. No name comes twice, and no target holds a byte a
// request line cannot carry.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "crawl/listing/rows.h"
#include "platform/crawl_error.h"

namespace {

const std::string KFolder = "/cgi-bin/cvsweb/mod/";
constexpr std::string_view KDownload = "~checkout~/";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool SendableAsIs(std::string_view target) {
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7F) return false;
  return !target.empty() && target.front() == '/';
}

// The name that a target adds to the listed folder, after checking it is a direct child.
std::string_view ChildName(std::string_view path) {
  Check(path.starts_with(KFolder) && path.size() > KFolder.size());
  const auto name = path.substr(KFolder.size());
  Check(name.find('/') == std::string_view::npos);
  return name;
}

std::string_view CheckFolder(const TListedTarget& t) {
  Check(t.FMirrorPath.empty() && t.FRevision.empty() && t.FTarget.back() == '/');
  const auto name = ChildName(std::string_view(t.FTarget).substr(0, t.FTarget.size() - 1));
  Check(name != "Attic");
  return name;
}

std::string_view CheckFile(const TListedTarget& t) {
  const auto name = ChildName(t.FMirrorPath);
  Check(!t.FRevision.empty() && t.FRevision.find_first_of(";&#") == std::string::npos);
  const std::string tail = "?rev=" + t.FRevision;
  Check(t.FTarget.ends_with(tail));
  const std::string_view path = std::string_view(t.FTarget).substr(0, t.FTarget.size() - tail.size());
  const auto download = path.find(KDownload);
  Check(download != std::string_view::npos && download > 0 && path[download - 1] == '/');
  const auto script = path.substr(0, download);
  Check(KFolder.starts_with(script));
  Check(std::string(script) + std::string(path.substr(download + KDownload.size())) == t.FMirrorPath);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  std::vector<TListedTarget> targets;
  try {
    targets = ReadListingRows(page, TLinkOrigin{"http", "127.0.0.1", 80}, KFolder);
  } catch (const ECrawlError&) {
    return 0;
  }
  std::set<std::string_view> names;
  for (const auto& t : targets) {
    Check(SendableAsIs(t.FTarget));
    const auto name = t.FKind == TTargetKind::File ? CheckFile(t) : CheckFolder(t);
    Check(names.insert(name).second);
  }
  return 0;
}
