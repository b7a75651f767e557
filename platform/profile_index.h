// The key index of one profile section: an open-addressing table from a key name, compared
// byte for byte, to the number of the line that holds it. Slots are eight bytes (a hash tag
// and a line number) in one array, so a question touches one or two cache lines; the key
// itself is read back from its line only when the tag matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The hash of a key name's bytes. Never fails.
std::uint64_t KeyHash(std::string_view text);
// True when both names are equal once ASCII letters are folded, as section names are
// compared. Never fails.
bool FoldedEqual(std::string_view a, std::string_view b);

class TProfileIndex {
public:
  // Makes room for `count` keys, so adding them does not grow the table again.
  template <class TKeyOf>
  void Reserve(std::size_t count, const TKeyOf& keyOf) {
    const std::size_t slots = SlotsFor(count);
    if (slots > FSlots.size()) Rehash(slots, keyOf);
  }

  // The line of `key`, or null; `keyOf(line)` gives the key name a line holds.
  template <class TKeyOf>
  const std::uint32_t* Find(std::string_view key, std::uint64_t hash, const TKeyOf& keyOf) const {
    if (FSlots.empty()) return nullptr;
    const std::uint32_t tag = TagOf(hash);
    for (std::size_t i = hash & FMask;; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (slot.FLine == KEmpty) return nullptr;
      if (slot.FTag == tag && keyOf(slot.FLine) == key) return &slot.FLine;
    }
  }
  // Adds `key` at `line` unless it is there already (the first line of a key wins); true
  // when it was added.
  template <class TKeyOf>
  bool Add(std::string_view key, std::uint32_t line, const TKeyOf& keyOf) {
    const std::uint64_t hash = KeyHash(key);
    if (Find(key, hash, keyOf) != nullptr) return false;
    // Rare: a section is reserved for every line of its file when it is parsed.
    if ((FCount + 1) * 4 > FSlots.size() * 3) Rehash(SlotsFor(FCount + 1), keyOf);
    Place(hash, line);
    ++FCount;
    return true;
  }
  // Moves every line at or after `at` one place on, after a line was inserted there.
  void ShiftFrom(std::uint32_t at);

private:
  static constexpr std::uint32_t KEmpty = UINT32_MAX;
  struct TSlot {
    std::uint32_t FTag = 0;
    std::uint32_t FLine = KEmpty;
  };
  // The position comes from the hash's low bits, the tag from its high half.
  static std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  // The power of two of slots that holds `count` keys at most three quarters full.
  static std::size_t SlotsFor(std::size_t count);
  void Place(std::uint64_t hash, std::uint32_t line);
  // Replaces the table by an empty one of `slots` slots and adds back every line it held.
  template <class TKeyOf>
  void Rehash(std::size_t slots, const TKeyOf& keyOf) {
    std::vector<TSlot> old(slots);
    old.swap(FSlots);
    FMask = slots - 1;
    for (const TSlot& slot : old)
      if (slot.FLine != KEmpty) Place(KeyHash(keyOf(slot.FLine)), slot.FLine);
  }

  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
  std::size_t FCount = 0;
};
