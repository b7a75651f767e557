#include "crawl/listing/choosing_query.h"

#include "mirror/url_path.h"

std::vector<TQueryParameter> QueryParametersOf(std::string_view query) {
  std::vector<TQueryParameter> parameters;
  char separator = '\0';
  while (!query.empty()) {
    const auto end = query.find_first_of("&;");
    const auto text = query.substr(0, end);
    if (!text.empty()) {
      const auto equals = text.find('=');
      parameters.push_back({text, text.substr(0, equals),
                            equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1), separator});
    }
    if (end == std::string_view::npos) break;
    separator = query[end];
    query.remove_prefix(end + 1);
  }
  return parameters;
}

void AppendParameter(std::string& query, const TQueryParameter& parameter) {
  if (!query.empty()) query += parameter.FSeparator == '\0' ? '&' : parameter.FSeparator;
  query += parameter.FText;
}

bool IsRevision(const TQueryParameter& parameter) {
  return !parameter.FValue.empty() && (parameter.FName == "rev" || parameter.FName == "revision");
}

bool IsChoosing(const TQueryParameter& parameter, std::span<const TChoosingNames> names) {
  if (parameter.FValue.empty()) return false;
  for (const auto& family : names)
    if (parameter.FName == family.FRoot || parameter.FName == family.FTag) return true;
  return false;
}

bool IsTagChoice(const TQueryParameter& parameter, std::span<const TChoosingNames> names) {
  if (parameter.FValue.empty()) return false;
  for (const auto& family : names)
    if (parameter.FName == family.FTag) return true;
  return false;
}

std::string ChoosingQueryOf(std::string_view query, std::span<const TChoosingNames> names) {
  std::string kept;
  for (const auto& parameter : QueryParametersOf(query)) {
    if (IsChoosing(parameter, names)) AppendParameter(kept, parameter);
  }
  return kept;
}

std::string ChoosingTargetOf(std::string_view target, std::span<const TChoosingNames> names) {
  std::string reduced(PathOfTarget(target));
  const std::string kept = ChoosingQueryOf(QueryOfTarget(target), names);
  if (!kept.empty()) reduced.append("?").append(kept);
  return reduced;
}

bool ChoosesAsThePage(std::string_view linkQuery, std::string_view pageQuery, std::span<const TChoosingNames> names) {
  const auto page = QueryParametersOf(pageQuery);
  for (const auto& parameter : QueryParametersOf(linkQuery)) {
    if (!IsChoosing(parameter, names)) continue;
    bool written = false;
    for (const auto& own : page) written = written || own.FText == parameter.FText;
    if (!written) return false;
  }
  return true;
}
