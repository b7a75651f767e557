/*
 * Builds a source's folder from the choosing parameters of its target's query, gathered into roots
 * and tags before anything is joined, so repositories come before tags whatever order the query
 * has.
 */
#include "crawl/source_folder.h"

#include <vector>

#include "crawl/listing/choosing_query.h"
#include "mirror/url_path.h"
#include "platform/ascii_case.h"
#include "platform/crawl_error.h"

namespace {

constexpr const char* KMsgBadChoice = "this repository, branch or tag cannot name a folder of the mirror: ";

std::string HostFolderOf(const TSourceAddress& source) {
  std::string host = AsciiLowered(source.FHostText);
  if (source.FPort) host += ":" + std::to_string(*source.FPort);
  return host;
}

std::string ChoiceFolder(std::string_view kind, std::string_view value) {
  // The length 2 keeps the zero byte in the searched set; a plain literal would end before it.
  if (value == "." || value == ".." || value.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    Fail(KMsgBadChoice + std::string(value));
  return std::string(kind) + ":" + std::string(value);
}

}  // namespace

std::string SourceFolderOf(const std::string& mirrorRoot, const TSourceAddress& source,
                           std::string_view sourceTarget, std::string_view tag) {
  std::vector<std::string> roots;
  std::vector<std::string> tags;
  for (const auto& parameter : QueryParametersOf(QueryOfTarget(sourceTarget))) {
    if (!IsChoosing(parameter, KAnyViewerChoosing)) continue;
    if (IsTagChoice(parameter, KAnyViewerChoosing)) {
      // A `tag` given by the caller replaces the query's, whose value is then not even checked.
      if (tag.empty()) tags.push_back(ChoiceFolder("tag", parameter.FValue));
    } else {
      roots.push_back(ChoiceFolder("root", parameter.FValue));
    }
  }
  if (!tag.empty()) tags.push_back(ChoiceFolder("tag", tag));
  if (roots.empty() && tags.empty()) return mirrorRoot;
  // Host "Big" with port 81, "root=a" and tag "b" give mirrorRoot/big:81/root:a/tag:b.
  std::string folder = mirrorRoot + "/" + HostFolderOf(source);
  for (const auto& part : roots) folder += "/" + part;
  for (const auto& part : tags) folder += "/" + part;
  return folder;
}
