// Making the memory a big buffer is about to be written into present ahead of the writes.
// Where the first touch of a page is dear (a virtual machine's memory not yet backed by its
// host), a few megabytes received into fresh memory cost more in page faults than in
// copying; present beforehand, on another thread, they cost the receiving thread nothing.
#pragma once

#include <cstddef>
#include <thread>

class TPagePrefault {
public:
  // Starts making the whole pages of [data, data + bytes) present, writable, on a thread of
  // its own, for a range of KPrefaultAtLeast bytes or more; does nothing for a smaller one,
  // when no thread can be started, or where the system cannot. The bytes are left as they
  // are. Never fails.
  TPagePrefault(char* data, std::size_t bytes);
  // Waits for that thread: the memory must stay allocated until then.
  ~TPagePrefault();
  TPagePrefault(const TPagePrefault&) = delete;
  TPagePrefault& operator=(const TPagePrefault&) = delete;

  // Below this, the thread's start costs about what the faults it spares do.
  static constexpr std::size_t KPrefaultAtLeast = 1024 * 1024;

private:
  std::thread FThread;
};
