// Sockets closed on the closing thread, handed over from several threads at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/socket_closer.h"

namespace {

// More than the closing thread lets wait, so some are closed by the hand that gives them.
constexpr int KThreads = 4;
constexpr int KSocketsEach = 50;

// Each round hands over its sockets from several threads, then waits; the second round's
// closing thread is a new one, started after the first round ended its own.
TEST(SocketCloser, EverySocketHandedOverIsClosedOnceTheWaitReturns) {
  for (int round = 0; round < 2; ++round) {
    std::vector<int> peers(KThreads * KSocketsEach, -1);
    std::vector<int> handed(peers.size(), -1);
    for (std::size_t i = 0; i < peers.size(); ++i) {
      int ends[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      peers[i] = ends[0];
      handed[i] = ends[1];
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < KSocketsEach; ++i) CloseSocketSoon(handed[t * KSocketsEach + i]);
      });
    for (auto& thread : threads) thread.join();
    FinishClosingSockets();
    for (std::size_t i = 0; i < peers.size(); ++i) {
      char byte;
      // A closed end reads as the end of the stream on the other, at once.
      EXPECT_EQ(recv(peers[i], &byte, 1, MSG_DONTWAIT), 0) << round << " " << i;
      close(peers[i]);
    }
  }
}

}  // namespace
