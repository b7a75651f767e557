#include "crawl/listing/html_tags.h"

#include <string>

#include "platform/ascii_case.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `name` starts at `at` as an attribute's name: after white space, in the letter
// case the rules ask for ("xhref" or "data-href" are other names).
bool IsNameAt(std::string_view text, std::size_t at, std::string_view name, TAttributeRules rules) {
  if (at == 0 || !IsHtmlSpace(text[at - 1]) || text.size() - at < name.size()) return false;
  const std::string_view written = text.substr(at, name.size());
  if (rules == TAttributeRules::AsWritten) return written == name;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (AsciiLower(written[i]) != name[i]) return false;
  return true;
}

// Where the name may start next, from `at` on: its first letter, in both cases when any case
// is allowed. (A loop of two compares: find_first_of looks each byte up in the set of two.)
std::size_t FindNameStart(std::string_view text, std::string_view name, std::size_t at, TAttributeRules rules) {
  if (rules == TAttributeRules::AsWritten) return text.find(name, at);
  const char lower = name.front();
  const char upper = UpperAscii(lower);
  for (; at < text.size(); ++at)
    if (text[at] == lower || text[at] == upper) return at;
  return std::string_view::npos;
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && IsHtmlSpace(text[at])) ++at;
  return at;
}

// What follows a name: its value, none (the search goes on from `next`) or the end of the
// search.
enum class TValueKind { Value, None, End };
struct TValue {
  TValueKind FKind;
  std::string_view FValue;
  std::size_t FNext;
};

// The value after the name that ends at `at`.
TValue ValueAfter(std::string_view text, std::size_t at, TAttributeRules rules) {
  const bool loose = rules == TAttributeRules::AsBrowsers;
  if (loose) at = SkipSpaces(text, at);
  if (at >= text.size() || text[at] != '=') return {TValueKind::None, {}, at};
  at = loose ? SkipSpaces(text, at + 1) : at + 1;
  if (at >= text.size()) return {TValueKind::None, {}, at};
  const char quote = text[at];
  if (quote == '"' || quote == '\'') {
    const auto end = text.find(quote, at + 1);
    if (end == std::string_view::npos) return {loose ? TValueKind::None : TValueKind::End, {}, at};
    return {TValueKind::Value, text.substr(at + 1, end - at - 1), end + 1};
  }
  if (!loose) return {TValueKind::None, {}, at};
  const auto from = at;
  while (at < text.size() && !IsHtmlSpace(text[at]) && text[at] != '>') ++at;
  return {TValueKind::Value, text.substr(from, at - from), at};
}

}  // namespace

std::optional<THtmlAttribute> NextAttribute(std::string_view text, std::string_view name, std::size_t from,
                                            TAttributeRules rules) {
  if (name.empty()) return std::nullopt;
  for (auto at = FindNameStart(text, name, from, rules); at != std::string_view::npos;
       at = FindNameStart(text, name, at, rules)) {
    if (!IsNameAt(text, at, name, rules)) {
      ++at;
      continue;
    }
    const TValue value = ValueAfter(text, at + name.size(), rules);
    if (value.FKind == TValueKind::Value) return THtmlAttribute{value.FValue, value.FNext};
    if (value.FKind == TValueKind::End) return std::nullopt;
    at = value.FNext;
  }
  return std::nullopt;
}

std::optional<std::string_view> AttributeOf(std::string_view tag, std::string_view name, TAttributeRules rules) {
  const auto attribute = NextAttribute(tag, name, 0, rules);
  if (!attribute) return std::nullopt;
  return attribute->FValue;
}

std::vector<std::string_view> TagsOf(std::string_view text, std::string_view name) {
  std::vector<std::string_view> tags;
  const std::string open = "<" + std::string(name);
  for (auto at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    const auto after = at + open.size();
    if (after < text.size() && !IsHtmlSpace(text[after]) && text[after] != '>') continue;
    const auto end = text.find('>', after);
    tags.push_back(text.substr(at, end == std::string_view::npos ? end : end - at + 1));
  }
  return tags;
}
