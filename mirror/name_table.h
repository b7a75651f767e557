// The names of one folder with a byte each (the entry's type), filled once and then looked
// up by name: the names sit in one buffer and the table holds only their places, so a folder
// of thousands of files costs a few allocations, not one or two per name.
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
  struct TName {
    std::uint32_t FAt;
    std::uint32_t FSize;
    unsigned char FValue;
  };

  std::string_view NameAt(std::uint32_t index) const;
  // The slot where `name` is, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view name) const;
  void Grow();

  std::string FBytes;                 // every name, one after the other
  std::vector<TName> FNames;          // in the order added
  std::vector<std::uint32_t> FSlots;  // open addressing: 0 is empty, else an index into FNames + 1
};
