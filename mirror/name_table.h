// The names of one folder with a byte each (the entry's type), filled once and then looked
// up by name: the names sit in one buffer and the table holds only their places, so a folder
// of thousands of files costs a few allocations, not one or two per name. A look-up touches
// one slot and, where the slot's hash and length match, the name's bytes with its byte in
// front: two places in memory, which a crawl between its questions has long left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TNameTable {
public:
  // Adds a name with its byte; a name added twice keeps its first byte. Never fails but for
  // memory.
  void Add(std::string_view name, unsigned char value);
  // The byte of `name`, or nothing when it was not added. Never fails.
  std::optional<unsigned char> Find(std::string_view name) const;
  // Forgets every name.
  void clear();

private:
  struct TSlot {
    std::uint32_t FHash = 0;
    std::uint32_t FAt = 0;  // 0: empty; else where the name begins in FBytes, its byte just before
    std::uint32_t FSize = 0;
  };

  static std::uint32_t HashOf(std::string_view name);
  bool Holds(const TSlot& slot, std::uint32_t hash, std::string_view name) const;
  // The slot where `name` is, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
  void Grow();

  std::string FBytes;          // each name's byte, then the name, one after the other
  std::vector<TSlot> FSlots;   // open addressing, a power of two, at least one in two empty
  std::size_t FCount = 0;
};
