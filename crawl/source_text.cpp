#include "crawl/source_text.h"

namespace {

std::string_view WithoutScheme(std::string_view text) {
  const auto scheme = text.find("://");
  return scheme == std::string_view::npos ? text : text.substr(scheme + 3);
}

}  // namespace

std::string SourceHost(std::string_view text) {
  const auto rest = WithoutScheme(text);
  return std::string(rest.substr(0, rest.find('/')));
}

std::string SourcePath(std::string_view text) {
  const auto rest = WithoutScheme(text);
  const auto slash = rest.find('/');
  // Without a "/" the host itself would be sent as the target; ask for the root instead,
  // as a browser does.
  if (slash == std::string_view::npos) return "/";
  return std::string(rest.substr(slash));
}
