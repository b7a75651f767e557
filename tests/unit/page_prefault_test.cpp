// A big buffer's pages made present ahead of its writes keep the bytes already written; a
// small one is left to fault its pages in as it is written.
#include "platform/page_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

const std::size_t KPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Fresh anonymous memory, unmapped again at the end.
struct TFreshMemory {
  explicit TFreshMemory(std::size_t bytes)
      : FBytes(bytes), FData(static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~TFreshMemory() { munmap(FData, FBytes); }
  std::size_t FBytes;
  char* FData;
};

// The pages of [data, data + bytes) that are present.
std::size_t PresentPages(char* data, std::size_t bytes) {
  std::vector<unsigned char> present(bytes / KPage);
  if (mincore(data, bytes, present.data()) != 0) return 0;
  std::size_t count = 0;
  for (const unsigned char page : present) count += page & 1;
  return count;
}

bool KernelPrefaults() {
  const TFreshMemory probe(KPage);
  return madvise(probe.FData, KPage, MADV_POPULATE_WRITE) == 0;
}

}  // namespace

TEST(PagePrefault, MakesABigBuffersPagesPresentAndKeepsItsBytes) {
  const std::size_t bytes = 2 * TPagePrefault::KPrefaultAtLeast;
  const TFreshMemory memory(bytes);
  ASSERT_NE(memory.FData, MAP_FAILED);
  // Written already: the first pages and a few bytes into the page the range begins in.
  std::memset(memory.FData, 'x', 3 * KPage + 100);
  { const TPagePrefault prefault(memory.FData + 3 * KPage + 100, bytes - 3 * KPage - 100); }
  for (std::size_t i = 0; i < bytes; ++i)
    ASSERT_EQ(memory.FData[i], i < 3 * KPage + 100 ? 'x' : '\0') << i;
  if (!KernelPrefaults()) GTEST_SKIP() << "this kernel cannot make pages present ahead (before 5.14)";
  const TFreshMemory untouched(bytes);
  { const TPagePrefault prefault(untouched.FData, bytes); }
  EXPECT_EQ(PresentPages(untouched.FData, bytes), bytes / KPage);
}

TEST(PagePrefault, LeavesASmallBufferToItsWrites) {
  const std::size_t bytes = TPagePrefault::KPrefaultAtLeast - KPage;
  const TFreshMemory memory(bytes);
  ASSERT_NE(memory.FData, MAP_FAILED);
  { const TPagePrefault prefault(memory.FData, bytes); }
  EXPECT_EQ(PresentPages(memory.FData, bytes), 0u);
}
