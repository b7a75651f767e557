#include "platform/profile_format.h"

namespace {

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::string_view> SectionHeaderName(std::string_view line) {
  const auto trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return {};
  return Trim(trimmed.substr(1, trimmed.size() - 2));
}

struct TKeyValue {
  std::string_view FKey;
  std::string_view FValue;
};

std::optional<TKeyValue> KeyLine(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos || SectionHeaderName(line)) return {};
  return TKeyValue{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

bool IsKeyOrHeader(std::string_view line) {
  return KeyLine(line) || SectionHeaderName(line);
}

std::string IndexKey(std::string_view foldedSection, std::string_view key) {
  std::string k(foldedSection);
  k += '\0';
  k += Fold(key);
  return k;
}

}  // namespace

TProfileText::TProfileText(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto end = bytes.find('\n', pos);
    const bool complete = end != std::string_view::npos;
    if (!complete) end = bytes.size();
    auto line = bytes.substr(pos, end - pos);
    // A CR ending the last line is the start of a line end too: kept in the value, it would
    // be lost (and the value change) as soon as another line is written after it.
    const bool crLf = !line.empty() && line.back() == '\r';
    if (crLf) line.remove_suffix(1);
    AddLine(std::string(line), crLf);
    FEndsWithLineEnd = complete;
    pos = end + 1;
  }
}

void TProfileText::AddLine(std::string text, bool crLf) {
  int section = FLines.empty() ? -1 : FLines.back().FSection;
  if (const auto header = SectionHeaderName(text)) {
    const std::string folded = Fold(*header);
    section = FindSection(folded);
    if (section < 0) {
      FSectionNames.push_back(folded);
      section = static_cast<int>(FSectionNames.size()) - 1;
    }
  } else if (const auto kv = KeyLine(text); kv && section >= 0) {
    FIndex.try_emplace(IndexKey(FSectionNames[section], kv->FKey), FLines.size());
  }
  FLines.push_back({std::move(text), section, crLf});
}

int TProfileText::FindSection(std::string_view folded) const {
  for (std::size_t i = 0; i < FSectionNames.size(); ++i)
    if (FSectionNames[i] == folded) return static_cast<int>(i);
  return -1;
}

std::optional<std::string_view> TProfileText::Find(std::string_view section,
                                                   std::string_view key) const {
  const auto it = FIndex.find(IndexKey(Fold(section), key));
  if (it == FIndex.end()) return {};
  return KeyLine(FLines[it->second].FText)->FValue;
}

void TProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string folded = Fold(section);
  if (const auto it = FIndex.find(IndexKey(folded, key)); it != FIndex.end()) {
    // The key keeps the spelling it has in the file.
    std::string& line = FLines[it->second].FText;
    line = ProfileLine(KeyLine(line)->FKey, value);
    return;
  }
  const int index = FindSection(folded);
  if (index < 0) {
    FEndsWithLineEnd = true;
    AddLine("[" + std::string(section) + "]");
    AddLine(ProfileLine(key, value));
    return;
  }
  // A new key goes at the end of its section, after its last key line or its header.
  const std::size_t at = EndOfSection(index);
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), {ProfileLine(key, value), index});
  if (at + 1 == FLines.size()) {
    FEndsWithLineEnd = true;
  } else {
    for (auto& [k, line] : FIndex)  // later lines moved one place on
      if (line >= at) ++line;
  }
  FIndex.try_emplace(IndexKey(folded, key), at);
}

std::size_t TProfileText::EndOfSection(int index) const {
  // The usual case, the section last and ending in a key, must not scan the whole file.
  if (FLines.back().FSection == index && IsKeyOrHeader(FLines.back().FText)) return FLines.size();
  std::size_t at = 0;
  for (std::size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].FSection == index && IsKeyOrHeader(FLines[i].FText)) at = i + 1;
  return at;
}

std::optional<std::string> TProfileText::AppendixFor(std::string_view section, std::string_view key,
                                                     std::string_view value) const {
  if (FLines.empty() || !FEndsWithLineEnd) return {};
  const std::string folded = Fold(section);
  if (FIndex.count(IndexKey(folded, key))) return {};
  const int index = FindSection(folded);
  if (index < 0 || FLines.back().FSection != index) return {};
  // Set() would insert after the last key line; appending is the same only when nothing
  // but that section's key lines or its header comes last.
  if (!IsKeyOrHeader(FLines.back().FText)) return {};
  return ProfileLine(key, value) + "\n";
}

std::string TProfileText::Render() const {
  std::string out;
  out.reserve(RenderedSize());
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    out += FLines[i].FText;
    if (FLines[i].FCrLf) out += '\r';
    if (i + 1 < FLines.size() || FEndsWithLineEnd) out += '\n';
  }
  return out;
}

std::size_t TProfileText::RenderedSize() const {
  std::size_t size = 0;
  for (const auto& line : FLines) size += line.FText.size() + 1 + (line.FCrLf ? 1 : 0);
  if (!FLines.empty() && !FEndsWithLineEnd) --size;
  return size;
}

std::string ProfileLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

bool IsFaithfulProfileLine(std::string_view key, std::string_view value) {
  const std::string line = ProfileLine(key, value);
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  const auto kv = KeyLine(line);
  return kv && kv->FKey == key && kv->FValue == value && !key.empty();
}
