// The profile (INI) text format, as pure functions on bytes: "[section]" header lines and
// "key=value" lines; section names are compared without regard to ASCII letter case, key
// names byte for byte (two files whose names differ in case are two files).
// Lines may end in LF or CR LF; white space around names and values is not significant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_index.h"

// One profile file, parsed: its raw lines (kept for rewriting) and an index of its values.
class TProfileText {
public:
  // Parses profile bytes, keeping them; never fails (lines that are neither headers nor keys
  // are kept as is).
  explicit TProfileText(std::string bytes);
  TProfileText(TProfileText&&) = default;
  TProfileText& operator=(TProfileText&&) = default;
  TProfileText(const TProfileText&) = delete;
  TProfileText& operator=(const TProfileText&) = delete;

  // Where the caller's last question was answered. Questions asked in the order of the
  // file's lines, as a crawl asks them, are then answered from the next line, without the
  // index. The caller keeps it, so one text may be asked from several threads.
  struct TFindHint {
    std::uint32_t FNextLine = 0;
  };

  // The value of the first `key` in the first matching `section`, or empty if there is none.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  // The same answer; tries the line after the last answer first and moves `hint` on.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key,
                                       TFindHint& hint) const;
  // Sets the key's value, creating the section and key when missing. Never fails.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // The bytes that appending the key would add, when appending gives exactly the file that
  // Set() followed by Render() would: the key is new, its section is the last one, and the
  // file ends with a line end. Empty otherwise.
  std::optional<std::string> AppendixFor(std::string_view section, std::string_view key,
                                         std::string_view value) const;
  // The whole file as bytes: lines read with CR LF keep it, new lines end in LF.
  std::string Render() const;
  // The length in bytes of the text that was parsed plus what Set() added.
  std::size_t RenderedSize() const;

private:
  // The bytes every line and key views: the text as parsed, then each line written later.
  // Neither ever moves (a deque keeps its elements in place), so the views stay valid.
  struct TStorage {
    std::string FParsed;
    std::deque<std::string> FWritten;
  };

  static constexpr std::uint16_t KKeyUnknown = UINT16_MAX;
  struct TLine {
    std::string_view FText;  // without its line end
    int FSection;            // index into FSectionNames, -1 before any header
    // A key line's key length when the key starts the line, so that reading the key back
    // for a look-up needs no parsing; KKeyUnknown otherwise.
    std::uint16_t FKeyLength = KKeyUnknown;
    bool FCrLf = false;  // ended in CR LF, and is written back so
    bool FFirstOfKey = false;  // the key line its section's index names for its key
  };
  std::unique_ptr<TStorage> FStorage = std::make_unique<TStorage>();
  std::vector<TLine> FLines;
  std::vector<std::string> FSectionNames;  // as first written
  std::vector<TProfileIndex> FKeys;        // per section: key -> its first line
  bool FEndsWithLineEnd = true;

  std::string_view Keep(std::string line);
  void AddLine(std::string_view text, bool crLf = false);
  int FindSection(std::string_view name) const;
  std::optional<std::uint32_t> FindLine(int section, std::string_view key) const;
  // True when line `line` is the one FindLine(section, key) would give.
  bool IsLineOf(std::uint32_t line, int section, std::string_view key) const;
  // The key name and the value that key line `line` holds.
  std::string_view KeyAt(std::uint32_t line) const;
  std::string_view ValueAt(std::uint32_t line) const;
  auto KeyOf() const {
    return [this](std::uint32_t line) { return KeyAt(line); };
  }
  std::size_t EndOfSection(int index) const;
};

// A key line exactly as written to a file: key, "=", value.
std::string ProfileLine(std::string_view key, std::string_view value);
// True when ProfileLine(key, value) would read back as that same key and value, in its own
// line; false for names or values that carry line ends, zero bytes, outer blanks, an "=" in
// the key, or that would read as a section header.
bool IsFaithfulProfileLine(std::string_view key, std::string_view value);
