/*
 * Exercises a read-ahead buffer over real socket pairs. Fill receives more bytes than one request
 * asks for, and Take then hands them out in pieces of at most the asked size. What is held belongs
 * to the descriptor it was filled from, so Ready and Take are given the descriptor each time. The
 * end of the stream is held too, apart from having no bytes left.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/receive_batch.h"

namespace {

// A connected pair of non-blocking stream sockets, closed at the end.
struct TStreamPair {
  int FRead = -1;
  int FWrite = -1;
  TStreamPair() {
    int ends[2];
    // Non-blocking ends let an empty receive fail with EAGAIN instead of hanging the test. If the
    // call fails, both members stay -1, which the tests check before going on.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) == 0) {
      FRead = ends[0];
      FWrite = ends[1];
    }
  }
  ~TStreamPair() {
    close(FRead);
    close(FWrite);
  }
};

std::string TakeText(TReceiveBatch& batch, int fd, int len) {
  std::string out(static_cast<std::size_t>(len), '\0');
  const auto n = batch.Take(fd, out.data(), len);
  return n ? out.substr(0, static_cast<std::size_t>(*n)) : "<none>";
}

TEST(ReceiveBatch, HandsOutTheStreamInReceivesOfTheAskedSizeThenItsEnd) {
  TStreamPair pair;
  ASSERT_GE(pair.FRead, 0);
  TReceiveBatch batch;
  EXPECT_EQ(batch.Fill(pair.FRead, 4), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(TakeText(batch, pair.FRead, 4), "<none>");

  ASSERT_EQ(write(pair.FWrite, "abcdefghij", 10), 10);
  shutdown(pair.FWrite, SHUT_WR);
  EXPECT_EQ(batch.Fill(pair.FRead, 4), 10);
  // Never more than asked for; what is left waits for the next receive.
  EXPECT_TRUE(batch.Ready(pair.FRead));
  EXPECT_FALSE(batch.Ready(pair.FWrite));
  EXPECT_EQ(TakeText(batch, pair.FRead, 3), "abc");
  EXPECT_EQ(TakeText(batch, pair.FRead, 1), "d");
  EXPECT_EQ(TakeText(batch, pair.FRead, 4), "efgh");
  // Eight bytes are asked for but two are left; Take returns these without receiving more.
  EXPECT_EQ(TakeText(batch, pair.FRead, 8), "ij");
  EXPECT_TRUE(batch.Drained());
  EXPECT_FALSE(batch.Ready(pair.FRead));
  EXPECT_EQ(TakeText(batch, pair.FRead, 8), "<none>");
  // Zero from Fill records the peer's shutdown. The batch is then ready and not drained, and each
  // later Take reports the end again.
  EXPECT_EQ(batch.Fill(pair.FRead, 4), 0);
  EXPECT_FALSE(batch.Drained());
  EXPECT_TRUE(batch.Ready(pair.FRead));
  EXPECT_EQ(TakeText(batch, pair.FRead, 8), "");
  EXPECT_EQ(TakeText(batch, pair.FRead, 8), "");
}

TEST(ReceiveBatch, ReadsAheadNoMoreThanItsBatchOfReceives) {
  TStreamPair pair;
  ASSERT_GE(pair.FRead, 0);
  TReceiveBatch batch;
  // Small receives read ahead the least, large ones their batch.
  for (const int len : {4, 2560}) {
    const std::size_t most = TReceiveBatch::ReadAheadFor(len);
    EXPECT_EQ(most, std::max(TReceiveBatch::KBatch * static_cast<std::size_t>(len), TReceiveBatch::KMinBytes));
    const std::string sent(most + 5, 'x');
    // Nothing reads meanwhile, so the whole text has to fit in the socket's buffers for this write
    // to be complete.
    ASSERT_EQ(write(pair.FWrite, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(batch.Fill(pair.FRead, len), static_cast<int>(most));
    char rest[16];
    // The five bytes sent beyond the limit are still in the socket, which shows that Fill stopped
    // exactly there. Reading them also empties the socket for the next length.
    EXPECT_EQ(read(pair.FRead, rest, sizeof rest), 5);
  }
}

TEST(ReceiveBatch, NeverHandsOneSocketsBytesToAnother) {
  TStreamPair first, second;
  ASSERT_GE(second.FRead, 0);
  TReceiveBatch batch;
  ASSERT_EQ(write(first.FWrite, "old", 3), 3);
  EXPECT_EQ(batch.Fill(first.FRead, 2), 3);
  EXPECT_EQ(TakeText(batch, second.FRead, 8), "<none>");
  // Asking on behalf of the second socket dropped the batch, so the first socket's bytes are gone
  // as well.
  EXPECT_EQ(TakeText(batch, first.FRead, 8), "<none>");
  ASSERT_EQ(write(second.FWrite, "new", 3), 3);
  EXPECT_EQ(batch.Fill(second.FRead, 8), 3);
  batch.Reset();
  EXPECT_EQ(TakeText(batch, second.FRead, 8), "<none>");
}

}  // namespace
