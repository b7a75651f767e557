// Starting a thread where the system may have none to spare: the callers each have a way to
// do the work without it.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Starts `work` on `thread` (which must not be running); false, and `thread` left as it was,
// when no thread could be started.
template <class TWork>
bool StartThread(std::thread& thread, TWork&& work) {
  try {
    thread = std::thread(std::forward<TWork>(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
