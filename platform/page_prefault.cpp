#include "platform/page_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/thread_start.h"

TPagePrefault::TPagePrefault(char* data, std::size_t bytes) {
  if (bytes < KPrefaultAtLeast) return;
  const auto pageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + pageBytes - 1) & ~(pageBytes - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(pageBytes - 1);
  if (to <= from) return;
  // No thread to spare: the writes fault the pages in as they come.
  StartThread(FThread, [from, to] {
    // A kernel without it (before 5.14) refuses the advice: the writes then fault as usual.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
}

TPagePrefault::~TPagePrefault() {
  if (FThread.joinable()) FThread.join();
}
