// The pool the crawl's threads borrow their connections from: which connection a borrower
// gets.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "http/connection_pool.h"

namespace {

// Gives the connection a socket of its own, as if it had connected; the pool's end closes it.
void MarkOpen(TConnection& connection) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  close(ends[1]);
  connection.Attach(ends[0]);
}

TEST(ConnectionPool, LendsTheKeptConnectionGivenBackLastThenAClosedOneThenANewOne) {
  TAbortSignal abort;
  TConnectionPool pool(abort);
  TConnection& first = pool.Borrow();
  TConnection& closed = pool.Borrow();
  TConnection& last = pool.Borrow();
  ASSERT_NE(&first, &closed);
  ASSERT_NE(&closed, &last);
  ASSERT_NE(&first, &last);
  MarkOpen(first);
  MarkOpen(last);
  pool.GiveBack(first);
  pool.GiveBack(last);
  pool.GiveBack(closed);

  EXPECT_EQ(&pool.Borrow(), &last);
  EXPECT_EQ(&pool.Borrow(), &first);
  EXPECT_EQ(&pool.Borrow(), &closed);
  TConnection& fresh = pool.Borrow();
  EXPECT_NE(&fresh, &first);
  EXPECT_NE(&fresh, &closed);
  EXPECT_NE(&fresh, &last);
}

}  // namespace
