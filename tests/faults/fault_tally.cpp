/*
 * Adds each reported fault to its group's running totals in a map guarded by one lock, which a
 * global test environment reads back after the last test.
 */
#include "tests/faults/fault_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct TGroupFigures {
  int FTried = 0;
  int FRightMessage = 0;
  std::uint64_t FBytesLost = 0;
};

std::mutex gLock;
// Built on first use; both callers hold gLock for as long as they use the map.
std::map<std::string, TGroupFigures>& Groups() {
  static std::map<std::string, TGroupFigures> groups;
  return groups;
}

class TFaultSummary : public testing::Environment {
public:
  void TearDown() override {
    std::lock_guard lock(gLock);
    for (const auto& [group, f] : Groups())
      std::printf("[fault summary] %s: %d faults tried, %d crawls ended with the right message, %llu bytes lost\n",
                  group.c_str(), f.FTried, f.FRightMessage, static_cast<unsigned long long>(f.FBytesLost));
    std::fflush(stdout);
  }
};

// Runs during static initialisation, so before RUN_ALL_TESTS; googletest owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const gSummary = testing::AddGlobalTestEnvironment(new TFaultSummary);

}  // namespace

void TallyFault(const std::string& group, bool rightMessage, std::uint64_t bytesLost) {
  std::lock_guard lock(gLock);
  // A group's first fault creates its entry with all figures at zero.
  auto& figures = Groups()[group];
  ++figures.FTried;
  if (rightMessage) ++figures.FRightMessage;
  figures.FBytesLost += bytesLost;
}
