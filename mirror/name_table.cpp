/*
 * Keeps names in one buffer, found through a hash table with linear probing. Add makes room before
 * it probes, so a probe ends at a match or an empty slot.
 */
#include "mirror/name_table.h"

#include <algorithm>
#include <cstring>
#include <functional>

std::uint32_t TNameTable::HashOf(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

bool TNameTable::Holds(const TSlot& slot, std::uint32_t hash, std::string_view name) const {
  return slot.FHash == hash && slot.FSize == name.size() &&
         std::memcmp(FBytes.data() + slot.FAt, name.data(), name.size()) == 0;
}

std::size_t TNameTable::SlotOf(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    if (FSlots[slot].FAt == 0 || Holds(FSlots[slot], hash, name)) return slot;
}

void TNameTable::Grow() {
  // Sizes go 16, 32, 64 and so on: a power of two, so that size - 1 works as a mask.
  std::vector<TSlot> old(std::max<std::size_t>(16, FSlots.size() * 2));
  old.swap(FSlots);
  // Each slot keeps its hash: the names themselves are not read again.
  const std::size_t mask = FSlots.size() - 1;
  for (const TSlot& slot : old) {
    if (slot.FAt == 0) continue;
    std::size_t at = slot.FHash & mask;
    while (FSlots[at].FAt != 0) at = (at + 1) & mask;
    FSlots[at] = slot;
  }
}

void TNameTable::Add(std::string_view name, unsigned char value) {
  // With 16 slots, the ninth name gives 18 > 16 and doubles the table. This comes before the slot
  // is taken, as growing would leave that reference dangling.
  if ((FCount + 1) * 2 > FSlots.size()) Grow();
  const std::uint32_t hash = HashOf(name);
  TSlot& slot = FSlots[SlotOf(name, hash)];
  if (slot.FAt != 0) return;
  // Goes in before the offset is taken, so the first name starts at 1 and 0 stays free to mean
  // empty.
  FBytes.push_back(static_cast<char>(value));
  slot = TSlot{hash, static_cast<std::uint32_t>(FBytes.size()), static_cast<std::uint32_t>(name.size())};
  FBytes.append(name);
  ++FCount;
}

std::optional<unsigned char> TNameTable::Find(std::string_view name) const {
  // Without slots the mask would wrap round and the probe would read outside the table.
  if (FSlots.empty()) return std::nullopt;
  const TSlot& slot = FSlots[SlotOf(name, HashOf(name))];
  if (slot.FAt == 0) return std::nullopt;
  return static_cast<unsigned char>(FBytes[slot.FAt - 1]);
}

void TNameTable::clear() {
  FBytes.clear();
  FSlots.clear();
  FCount = 0;
}
