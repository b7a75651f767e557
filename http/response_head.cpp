#include "http/response_head.h"

#include <charconv>

bool StatusLinePasses(std::string_view statusLine) {
  return statusLine.find("200") != std::string_view::npos;
}

namespace {

// The value of a header line named `name` (lower case, with its ":"; the line's name in any
// letter case), blanks around it removed; empty when the line is another header.
std::optional<std::string_view> HeaderValue(std::string_view headerLine, std::string_view name) {
  if (headerLine.size() < name.size()) return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = headerLine[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return {};
  }
  auto value = headerLine.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

}  // namespace

std::optional<std::uint64_t> ContentLengthOf(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "content-length:");
  if (!value) return {};
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (value->empty() || error != std::errc() || end != value->data() + value->size()) return {};
  return length;
}

bool IsRedirectStatus(std::string_view statusLine) {
  if (!statusLine.starts_with("HTTP/")) return false;
  const auto space = statusLine.find(' ');
  if (space == std::string_view::npos) return false;
  const auto code = statusLine.substr(space + 1, 3);
  if (code != "301" && code != "302") return false;
  return statusLine.size() == space + 4 || statusLine[space + 4] == ' ';
}

std::optional<std::string> LocationOf(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "location:");
  if (!value || value->empty()) return {};
  return std::string(*value);
}
