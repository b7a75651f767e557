#include "platform/profile_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t KOnes = 0x0101010101010101ull;
constexpr std::uint64_t KHighs = 0x8080808080808080ull;

// Eight bytes with every ASCII capital made small, all at once: a byte's high bit says
// whether it lies in 'A'..'Z' (the sums cannot carry into the next byte), and moved down
// two places it is exactly the 0x20 that makes the letter small.
std::uint64_t FoldWord(std::uint64_t word) {
  const std::uint64_t low = word & ~KHighs;
  const std::uint64_t fromA = low + (0x80 - 'A') * KOnes;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * KOnes;
  const std::uint64_t capitals = fromA & ~pastZ & ~word & KHighs;
  return word | (capitals >> 2);
}

std::uint64_t Load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The next up to eight bytes of `text` from `at` as one little-endian word, zeros after its
// end. Only whole eight-byte loads: a copy of a varying length would be a call.
std::uint64_t WordAt(std::string_view text, std::size_t at) {
  const std::size_t rest = text.size() - at;
  if (rest >= 8) return Load8(text.data() + at);
  if constexpr (std::endian::native == std::endian::little) {
    // The last eight bytes, with those already taken shifted out.
    if (text.size() >= 8) return Load8(text.data() + text.size() - 8) >> (8 * (8 - rest));
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < rest; ++i)
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
  return word;
}

}  // namespace

std::uint64_t KeyHash(std::string_view text) {
  // A word at a time: store keys are file names, mostly one or two words long. The length
  // goes in first, so the zeros that fill the last word cannot make two names meet.
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
  for (std::size_t at = 0; at < text.size(); at += 8) {
    hash = (hash ^ WordAt(text, at)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  // The table takes its position from the low bits: mix every bit into them.
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); at += 8)
    if (FoldWord(WordAt(a, at)) != FoldWord(WordAt(b, at))) return false;
  return true;
}

std::size_t TProfileIndex::SlotsFor(std::size_t count) {
  return std::bit_ceil(std::max<std::size_t>(16, count + count / 3 + 1));
}

void TProfileIndex::Place(std::uint64_t hash, std::uint32_t line) {
  std::size_t i = hash & FMask;
  while (FSlots[i].FLine != KEmpty) i = (i + 1) & FMask;
  FSlots[i] = {TagOf(hash), line};
}

void TProfileIndex::ShiftFrom(std::uint32_t at) {
  // Positions depend on the keys only, so moving line numbers keeps every slot in place.
  for (TSlot& slot : FSlots)
    if (slot.FLine != KEmpty && slot.FLine >= at) ++slot.FLine;
}
