#include "platform/profile_format.h"

#include <algorithm>
#include <utility>

namespace {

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

// The length of a key that starts its line, for TLine::FKeyLength.
std::uint16_t KeyLengthIn(std::string_view line, std::string_view key, std::uint16_t unknown) {
  if (key.data() != line.data() || key.size() >= unknown) return unknown;
  return static_cast<std::uint16_t>(key.size());
}

bool IsKeyOrHeader(std::string_view line) {
  return KeyLine(line) || SectionHeaderName(line);
}

}  // namespace

TProfileText::TProfileText(std::string source) {
  FStorage->FParsed = std::move(source);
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
  std::uint16_t keyLength = KKeyUnknown;
  bool first = false;
  if (const auto header = SectionHeaderName(text)) {
    section = FindSection(*header);
    if (section < 0) {
      FSectionNames.emplace_back(*header);
      FKeys.emplace_back();
      // Most files hold one section: room for all the lines still to come saves rehashing.
      if (FKeys.size() == 1) FKeys.back().Reserve(FLines.capacity() - FLines.size(), KeyOf());
      section = static_cast<int>(FSectionNames.size()) - 1;
    }
  } else if (const auto kv = KeyValueOf(text); kv && section >= 0) {
    first = FKeys[section].Add(kv->FKey, static_cast<std::uint32_t>(FLines.size()), KeyOf());
    keyLength = KeyLengthIn(text, kv->FKey, KKeyUnknown);
  }
  FLines.push_back({text, section, keyLength, crLf, first});
}

int TProfileText::FindSection(std::string_view name) const {
  // Asked for as written, most of the time: the exact comparison settles that at once.
  for (std::size_t i = 0; i < FSectionNames.size(); ++i)
    if (FSectionNames[i] == name || FoldedEqual(FSectionNames[i], name)) return static_cast<int>(i);
  return -1;
}

std::optional<std::uint32_t> TProfileText::FindLine(int section, std::string_view key) const {
  if (section < 0) return {};
  const std::uint32_t* line = FKeys[section].Find(key, KeyHash(key), KeyOf());
  if (line == nullptr) return {};
  return *line;
}

bool TProfileText::IsLineOf(std::uint32_t line, int section, std::string_view key) const {
  if (section < 0 || line >= FLines.size()) return false;
  const TLine& l = FLines[line];
  return l.FFirstOfKey && l.FSection == section && KeyAt(line) == key;
}

std::string_view TProfileText::KeyAt(std::uint32_t line) const {
  const TLine& l = FLines[line];
  if (l.FKeyLength != KKeyUnknown) return l.FText.substr(0, l.FKeyLength);
  return KeyValueOf(l.FText)->FKey;
}

std::string_view TProfileText::ValueAt(std::uint32_t line) const {
  const TLine& l = FLines[line];
  if (l.FKeyLength == KKeyUnknown) return KeyValueOf(l.FText)->FValue;
  // The first "=" ends the key, so it cannot come before the key's end.
  const std::string_view rest = l.FText.substr(l.FKeyLength);
  return Trim(rest.substr(rest.find('=') + 1));
}

std::optional<std::string_view> TProfileText::Find(std::string_view section,
                                                   std::string_view key) const {
  const auto line = FindLine(FindSection(section), key);
  if (!line) return {};
  return ValueAt(*line);
}

std::optional<std::string_view> TProfileText::Find(std::string_view section, std::string_view key,
                                                   TFindHint& hint) const {
  const int index = FindSection(section);
  std::optional<std::uint32_t> line;
  if (IsLineOf(hint.FNextLine, index, key))
    line = hint.FNextLine;
  else
    line = FindLine(index, key);
  if (!line) return {};
  hint.FNextLine = *line + 1;
  return ValueAt(*line);
}

void TProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  int index = FindSection(section);
  if (const auto line = FindLine(index, key)) {
    // The key keeps the spelling it has in the file, so the index, which reads each key
    // back from its line, still finds it.
    TLine& changed = FLines[*line];
    const std::string_view spelling = KeyAt(*line);
    changed.FText = Keep(ProfileLine(spelling, value));
    changed.FKeyLength = KeyLengthIn(changed.FText, changed.FText.substr(0, spelling.size()), KKeyUnknown);
    return;
  }
  if (index < 0) {
    FEndsWithLineEnd = true;
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).append(1, ']');
    AddLine(Keep(std::move(header)));
    AddLine(Keep(ProfileLine(key, value)));
    return;
  }
  // A new key goes at the end of its section, after its last key line or its header.
  const std::size_t at = EndOfSection(index);
  const std::string_view text = Keep(ProfileLine(key, value));
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at),
                {text, index, KeyLengthIn(text, text.substr(0, key.size()), KKeyUnknown)});
  if (at + 1 == FLines.size()) {
    FEndsWithLineEnd = true;
  } else {
    for (auto& keys : FKeys) keys.ShiftFrom(static_cast<std::uint32_t>(at));  // moved on
  }
  const std::string_view name = KeyValueOf(text)->FKey;
  FLines[at].FFirstOfKey = FKeys[index].Add(name, static_cast<std::uint32_t>(at), KeyOf());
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
