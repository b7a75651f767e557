#include "platform/profile_format.h"

#include <algorithm>

namespace {

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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

// The key and value of a line known not to be a section header.
std::optional<TKeyValue> KeyValueOf(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  return TKeyValue{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::optional<TKeyValue> KeyLine(std::string_view line) {
  if (SectionHeaderName(line)) return {};
  return KeyValueOf(line);
}

bool IsKeyOrHeader(std::string_view line) {
  return KeyLine(line) || SectionHeaderName(line);
}

}  // namespace

std::size_t TProfileText::TFoldHash::operator()(std::string_view text) const {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(FoldChar(c))) * 1099511628211ull;
  return hash;
}

bool TProfileText::TFoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

TProfileText::TProfileText(std::string_view source) {
  FStorage->FParsed = source;
  const std::string_view bytes = FStorage->FParsed;
  FLines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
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
    AddLine(line, crLf);
    FEndsWithLineEnd = complete;
    pos = end + 1;
  }
}

std::string_view TProfileText::Keep(std::string line) {
  return FStorage->FWritten.emplace_back(std::move(line));
}

void TProfileText::AddLine(std::string_view text, bool crLf) {
  int section = FLines.empty() ? -1 : FLines.back().FSection;
  if (const auto header = SectionHeaderName(text)) {
    section = FindSection(*header);
    if (section < 0) {
      FSectionNames.emplace_back(*header);
      FKeys.emplace_back();
      // Most files hold one section: room for all the lines still to come saves rehashing.
      if (FKeys.size() == 1) FKeys.back().reserve(FLines.capacity() - FLines.size());
      section = static_cast<int>(FSectionNames.size()) - 1;
    }
  } else if (const auto kv = KeyValueOf(text); kv && section >= 0) {
    FKeys[section].try_emplace(kv->FKey, FLines.size());
  }
  FLines.push_back({text, section, crLf});
}

int TProfileText::FindSection(std::string_view name) const {
  for (std::size_t i = 0; i < FSectionNames.size(); ++i)
    if (TFoldEqual()(FSectionNames[i], name)) return static_cast<int>(i);
  return -1;
}

const std::size_t* TProfileText::FindLine(int section, std::string_view key) const {
  if (section < 0) return nullptr;
  const auto it = FKeys[section].find(key);
  return it == FKeys[section].end() ? nullptr : &it->second;
}

std::optional<std::string_view> TProfileText::Find(std::string_view section,
                                                   std::string_view key) const {
  const std::size_t* line = FindLine(FindSection(section), key);
  if (line == nullptr) return {};
  return KeyValueOf(FLines[*line].FText)->FValue;
}

void TProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  int index = FindSection(section);
  if (const std::size_t* line = FindLine(index, key)) {
    // The key keeps the spelling it has in the file; the index still views the old line's
    // key, which stays where it is.
    std::string_view& text = FLines[*line].FText;
    text = Keep(ProfileLine(KeyValueOf(text)->FKey, value));
    return;
  }
  if (index < 0) {
    FEndsWithLineEnd = true;
    AddLine(Keep("[" + std::string(section) + "]"));
    AddLine(Keep(ProfileLine(key, value)));
    return;
  }
  // A new key goes at the end of its section, after its last key line or its header.
  const std::size_t at = EndOfSection(index);
  const std::string_view text = Keep(ProfileLine(key, value));
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), {text, index});
  if (at + 1 == FLines.size()) {
    FEndsWithLineEnd = true;
  } else {
    for (auto& keys : FKeys)  // later lines moved one place on
      for (auto& [k, line] : keys)
        if (line >= at) ++line;
  }
  FKeys[index].try_emplace(KeyValueOf(text)->FKey, at);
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
  const int index = FindSection(section);
  if (index < 0 || FindLine(index, key) || FLines.back().FSection != index) return {};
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
