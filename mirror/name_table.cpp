#include "mirror/name_table.h"

#include <algorithm>
#include <functional>

std::string_view TNameTable::NameAt(std::uint32_t index) const {
  const TName& name = FNames[index];
  return std::string_view(FBytes).substr(name.FAt, name.FSize);
}

std::size_t TNameTable::SlotOf(std::string_view name) const {
  // FSlots' size is a power of two, and at least one slot in two is empty.
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(name) & mask;; slot = (slot + 1) & mask)
    if (FSlots[slot] == 0 || NameAt(FSlots[slot] - 1) == name) return slot;
}

void TNameTable::Grow() {
  std::vector<std::uint32_t> old(std::max<std::size_t>(16, FSlots.size() * 2), 0);
  old.swap(FSlots);
  for (const std::uint32_t index : old)
    if (index != 0) FSlots[SlotOf(NameAt(index - 1))] = index;
}

void TNameTable::Add(std::string_view name, unsigned char value) {
  if ((FNames.size() + 1) * 2 > FSlots.size()) Grow();
  const std::size_t slot = SlotOf(name);
  if (FSlots[slot] != 0) return;
  FNames.push_back(TName{static_cast<std::uint32_t>(FBytes.size()), static_cast<std::uint32_t>(name.size()), value});
  FBytes.append(name);
  FSlots[slot] = static_cast<std::uint32_t>(FNames.size());
}

std::optional<unsigned char> TNameTable::Find(std::string_view name) const {
  if (FSlots.empty()) return std::nullopt;
  const std::uint32_t index = FSlots[SlotOf(name)];
  if (index == 0) return std::nullopt;
  return FNames[index - 1].FValue;
}

void TNameTable::clear() {
  FBytes.clear();
  FNames.clear();
  FSlots.clear();
}
