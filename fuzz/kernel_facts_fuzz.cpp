// The kernel's figures read from any text: an answer is a whole number of kB and does not
// depend on lines of other labels before it; a release that is at least one version is at
// least every earlier one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto bytes = UnwrittenBytesOf(text);
  if (bytes && *bytes % 1024 != 0) __builtin_trap();
  if (UnwrittenBytesOf("MemFree: 12 kB\nDirtyish: 3 kB\n" + text) != bytes) __builtin_trap();
  for (unsigned major = 0; major < 8; ++major)
    for (unsigned minor = 1; minor < 12; ++minor)
      if (IsReleaseAtLeast(text, major, minor) &&
          (!IsReleaseAtLeast(text, major, minor - 1) || (major > 0 && !IsReleaseAtLeast(text, major - 1, 40))))
        __builtin_trap();
  return 0;
}
