// What the running kernel says of itself in text: how much written data it still holds for
// the disks, and its release. Pure functions on that text, and their readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The bytes written but not yet on a disk (the "Dirty:" and "Writeback:" lines of
// /proc/meminfo, in kB) in `meminfo`; nullopt when either line is missing or malformed.
std::optional<std::uint64_t> UnwrittenBytesOf(std::string_view meminfo);
// UnwrittenBytesOf the machine's /proc/meminfo now; nullopt when it cannot be read.
std::optional<std::uint64_t> UnwrittenBytesNow();

// True when the kernel release `release` (as uname gives it: "6.1.0-18-amd64") is `major`.
// `minor` or later; false when it does not start with two numbers.
bool IsReleaseAtLeast(std::string_view release, unsigned major, unsigned minor);
// IsReleaseAtLeast for the running kernel.
bool KernelIsAtLeast(unsigned major, unsigned minor);
