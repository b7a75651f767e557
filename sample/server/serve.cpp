#include "serve.h"


#include "listing_page.h"
#include "percent.h"
#include "request_line.h"
#include "text_file.h"

namespace pelmor_sample {

Response HandleSiteRequest(const Site& site, std::string_view target) {
  // Like the recorded Apache: a raw space (or control byte) in the target, or a
  // "%" not followed by two hex digits, is a 400 (raw bytes >= 0x80 are fine).
  for (char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return BadRequest();
  }
  const SplitTarget split = SplitAtQuery(target);
  const std::string_view script_no_slash = kScriptPath.substr(0, kScriptPath.size() - 1);
  if (split.path == script_no_slash) return Moved(std::string(kScriptPath));
  if (split.path.substr(0, kScriptPath.size()) != kScriptPath) return NotFound();

  const std::string_view raw_rest = split.path.substr(kScriptPath.size());
  const auto decoded = PercentDecode(raw_rest);  // a bad "%" escape is a 400 too
  if (!decoded) return BadRequest();
  std::string rel = *decoded;

  if (rel.empty() || rel.back() == '/') {
    if (!rel.empty()) rel.pop_back();
    const auto dir = site.ListDirectory(rel);
    if (!dir) return NotFound();
    return HtmlPage(RenderListing(*dir));
  }

  if (!Site::IsVisiblePath(rel)) return NotFound();
  // The location is the canonical listing target (the static export's 301
  // bodies are written ahead, so they cannot echo the request).
  if (site.IsDirectory(rel)) return Moved(DirectoryTarget(rel));

  const auto info = site.FindFile(rel);
  if (!info) return NotFound();
  const std::size_t slash = rel.rfind('/');
  const std::string dir_rel = rel.substr(0, slash);
  const std::string name = rel.substr(slash + 1);

  const auto rev = split.has_query ? QueryParam(split.query, "rev") : std::nullopt;
  if (!rev || rev->empty()) return HtmlPage(RenderLogPage(dir_rel, name, *info));
  if (*rev != info->revision) return NotFound();

  auto bytes = ReadWholeFile(site.Root() / std::filesystem::path(rel));
  if (!bytes) return NotFound();
  return FileRevision(name, std::move(*bytes));
}

}  // namespace pelmor_sample
