/*
 * Pairs an atomic flag, for code that asks, with an eventfd, for code that waits in a poll.
 */
#include "platform/abort_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

TAbortSignal::TAbortSignal() : FFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TAbortSignal::~TAbortSignal() { close(FFd); }

void TAbortSignal::Raise() noexcept {
  // Set before the write, so a thread the descriptor wakes already finds IsRaised() true.
  FRaised.store(true);
  const std::uint64_t one = 1;
  // A full counter (impossible in practice) still leaves the fd readable.
  [[maybe_unused]] auto n = write(FFd, &one, sizeof one);
}

void TAbortSignal::Reset() noexcept {
  std::uint64_t drained;
  // The descriptor is non-blocking, so an empty counter ends the loop instead of hanging it.
  while (read(FFd, &drained, sizeof drained) > 0) {
  }
  FRaised.store(false);
}
