// The figures of each group of faults, printed as one summary line per group when the test
// program ends: faults tried, crawls that ended with the right message, bytes lost.
#pragma once

#include <cstdint>
#include <string>

// Counts one fault of `group`: whether its crawl ended with the expected message (or with
// none when none was expected), and the bytes of saved content it cost. Thread-safe.
void TallyFault(const std::string& group, bool rightMessage, std::uint64_t bytesLost);
