#include "platform/allocator_tuning.h"

#include <malloc.h>

namespace {

constexpr int KHeapGrowthBytes = 4 * 1024 * 1024;
constexpr int KKeptBytes = 64 * 1024 * 1024;

}  // namespace

void TuneAllocatorForCrawls() {
  // A setting the allocator refuses leaves its default: the crawl is slower, not wrong.
  mallopt(M_TOP_PAD, KHeapGrowthBytes);
  mallopt(M_TRIM_THRESHOLD, KKeptBytes);
  mallopt(M_MMAP_THRESHOLD, KKeptBytes);
}
