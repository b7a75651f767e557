// Where a request gets the connection it goes on: the crawl's one connection, or a
// pool of kept connections shared by the crawl's threads.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "http/connection.h"
#include "platform/abort_signal.h"

// Lends connections for one exchange at a time.
class IConnectionLender {
public:
  virtual ~IConnectionLender() = default;
  // A connection for the borrower alone until it is given back. Raises only when memory
  // runs out.
  virtual TConnection& Borrow() = 0;
  // Takes back a connection lent by Borrow, open (kept for the next request) or closed.
  // Never fails.
  virtual void GiveBack(TConnection& connection) noexcept = 0;
};

// The one connection of a crawl that takes one target at a time, lent over and over.
class TOneConnection : public IConnectionLender {
public:
  explicit TOneConnection(TConnection& connection) : FConnection(connection) {}
  TConnection& Borrow() override { return FConnection; }
  void GiveBack(TConnection&) noexcept override {}

private:
  TConnection& FConnection;
};

// The connections of a crawl's threads. A borrower gets the idle connection given back
// last with its socket still open, else an idle closed one, else a new one: a connection is
// opened only when none is kept idle, and there are never more connections than borrowers
// at once. Each connection closes with the pool.
class TConnectionPool : public IConnectionLender {
public:
  explicit TConnectionPool(const TAbortSignal& abort) : FAbort(abort) {}
  TConnection& Borrow() override;
  void GiveBack(TConnection& connection) noexcept override;

private:
  const TAbortSignal& FAbort;
  std::mutex FLock;
  std::vector<std::unique_ptr<TConnection>> FAll;
  std::vector<TConnection*> FIdle;  // in the order they were given back
};

// The connection of one exchange, borrowed when made. On destruction it is closed while an
// exception is passing and released otherwise (TConnection::Release: kept when its response
// allows it), then given back. Never fails on destruction.
class TBorrowedConnection {
public:
  explicit TBorrowedConnection(IConnectionLender& lender)
      : FLender(lender), FConnection(lender.Borrow()), FExceptions(std::uncaught_exceptions()) {}
  ~TBorrowedConnection() {
    if (std::uncaught_exceptions() > FExceptions)
      FConnection.Close();
    else
      FConnection.Release();
    FLender.GiveBack(FConnection);
  }
  TBorrowedConnection(const TBorrowedConnection&) = delete;
  TBorrowedConnection& operator=(const TBorrowedConnection&) = delete;

  TConnection& Get() const { return FConnection; }

private:
  IConnectionLender& FLender;
  TConnection& FConnection;
  int FExceptions;
};
