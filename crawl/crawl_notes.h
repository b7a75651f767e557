// The front ends' own log lines about a crawl, prefixed "== " so that they stand apart from
// the engine's ">> ", "-- " and "!! " lines.
#pragma once

#include <cstdint>
#include <string>

// The line that says where the mirror goes: "== mirror folder " and the folder. Never fails.
std::string MirrorNote(const std::string& mirrorRoot);

// A byte count as people read it: "512 bytes", "1.0 KiB", "12.4 MiB" (powers of 1024, one
// decimal). Never fails.
std::string ByteSizeText(std::uint64_t bytes);
