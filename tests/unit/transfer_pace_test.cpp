/*
 * Checks the low speed rule of TTransferPace: once bytes arrive, each block of FLowSpeedBytes must
 * fill in less than FLowSpeedMs, or Count returns false. Count feeds in receives, while
 * WaitLimitMs and Expired tell how much of the block's time is left. Times are offsets added to
 * one start point, so no test sleeps.
 */
#include <gtest/gtest.h>

#include "http/transfer_pace.h"

namespace {

using namespace std::chrono_literals;
using TClock = TTransferPace::TClock;

constexpr ws::TNetLimits KLimits{.FConnectMs = 500, .FReceiveMs = 5000, .FLowSpeedBytes = 100, .FLowSpeedMs = 1000};

struct TReceive {
  int FAtMs;
  std::uint64_t FBytes;
};

// Each row: receives (time since the request, bytes); the receive at which the rule is
// broken, if any.
TEST(TransferPace, CutsOffOnlyABlockThatTakesLongerThanItsTime) {
  struct TCase {
    const char* FName;
    std::vector<TReceive> FReceives;
    std::optional<std::size_t> FBrokenAt;
  };
  // The time of a block runs from the receive that began it: with 50 bytes at 0 ms and 50 at 999
  // ms it is full, and the next has until 1999 ms. Surplus bytes are not carried over, so 10'000
  // bytes at 0 ms do not excuse two bytes by 1010 ms.
  const TCase cases[] = {
      {"a fast transfer", {{0, 80}, {10, 80}, {20, 500}, {30, 1}}, std::nullopt},
      {"a long wait for the first byte", {{4000, 1}, {4900, 99}}, std::nullopt},
      {"each block just in time", {{0, 50}, {999, 50}, {1998, 100}, {2997, 100}}, std::nullopt},
      {"a byte every 590 ms", {{0, 1}, {590, 1}, {1180, 1}}, 2},
      {"the block's last bytes late", {{0, 60}, {1000, 39}}, 1},
      {"a burst does not pay for a later drip", {{0, 10'000}, {10, 1}, {1010, 1}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    TTransferPace pace;
    const auto start = TClock::now();
    std::optional<std::size_t> broken;
    // Stops at the first refused receive, so broken holds its index.
    for (std::size_t i = 0; i < c.FReceives.size() && !broken; ++i)
      if (!pace.Count(c.FReceives[i].FBytes, start + std::chrono::milliseconds(c.FReceives[i].FAtMs), KLimits))
        broken = i;
    EXPECT_EQ(broken, c.FBrokenAt);
  }
}

TEST(TransferPace, AReceiveWaitsNoLongerThanTheBlockHasLeft) {
  TTransferPace pace;
  const auto start = TClock::now();
  EXPECT_EQ(pace.WaitLimitMs(start, KLimits), 5000) << "before the first byte, the receive limit";
  ASSERT_TRUE(pace.Count(10, start, KLimits));
  EXPECT_EQ(pace.WaitLimitMs(start + 300ms, KLimits), 700);
  EXPECT_FALSE(pace.Expired(start + 999ms, KLimits));
  EXPECT_TRUE(pace.Expired(start + 1000ms, KLimits));
  // Past the deadline the wait is 0, not negative.
  EXPECT_EQ(pace.WaitLimitMs(start + 1500ms, KLimits), 0);
  // The queries for later times changed nothing: 10 + 90 bytes fill the block at 900 ms, within
  // its time.
  ASSERT_TRUE(pace.Count(90, start + 900ms, KLimits));
  EXPECT_EQ(pace.WaitLimitMs(start + 900ms, KLimits), 1000) << "a full block starts the next one";
  pace.Reset();
  EXPECT_FALSE(pace.Expired(start + 10s, KLimits));
  // A block size of 0 turns the rule off, so even a byte an hour later passes.
  constexpr ws::TNetLimits off{.FLowSpeedBytes = 0};
  ASSERT_TRUE(pace.Count(1, start, off));
  EXPECT_TRUE(pace.Count(1, start + 1h, off));
}

// Bytes served from a read-ahead count at the time of the receive that read them: a block
// they fill starts the next one then, not later.
TEST(TransferPace, BytesReadAheadCountAtTheTimeTheyCame) {
  TTransferPace pace;
  const auto start = TClock::now();
  EXPECT_FALSE(pace.Started());
  ASSERT_TRUE(pace.Count(60, start, KLimits));
  EXPECT_TRUE(pace.Started());
  ASSERT_TRUE(pace.Count(30, start + 800ms, KLimits));
  pace.CountAtLastTime(5, KLimits);
  EXPECT_EQ(pace.WaitLimitMs(start + 900ms, KLimits), 100) << "the block begun at 0 ms goes on";
  // 60 + 30 + 5 + 5 makes 100, and the last receive was at 800 ms, so the new block runs out at
  // 1800 ms.
  pace.CountAtLastTime(5, KLimits);
  EXPECT_EQ(pace.WaitLimitMs(start + 900ms, KLimits), 900) << "the next block began at 800 ms";
  EXPECT_FALSE(pace.Expired(start + 1799ms, KLimits));
  EXPECT_FALSE(pace.Count(1, start + 1800ms, KLimits));
}

}  // namespace
