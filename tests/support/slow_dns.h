// A name server for tests that takes its time: it answers A queries over UDP after a set
// delay, so a name lookup can be caught while it is in progress. Together with
// TTestResolver, which points this process's resolver at it, it keeps lookups hermetic.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class TSlowDns {
public:
  // Answers on address:53; `names` maps a host name to its dotted IPv4 address, every other
  // name gets "no such name". Throws std::runtime_error when it cannot bind.
  TSlowDns(std::map<std::string, std::string> names, std::chrono::milliseconds delay,
           const std::string& address = "127.0.0.1");
  // Stops answering; queries still waiting get no answer. Never fails.
  ~TSlowDns();
  TSlowDns(const TSlowDns&) = delete;
  TSlowDns& operator=(const TSlowDns&) = delete;

  // Queries received so far.
  int Queries() const { return FQueries.load(); }
  // Waits until at least `count` queries came in, at most `timeout`; true when they did.
  bool WaitForQueries(int count, std::chrono::milliseconds timeout) const;

private:
  void Loop();

  const std::map<std::string, std::string> FNames;
  const std::chrono::milliseconds FDelay;
  int FSocket = -1;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FQueries{0};
  std::thread FThread;
};

// Makes this process's resolver ask 127.0.0.1 only, by bind-mounting a resolv.conf of its
// own over /etc/resolv.conf in the test program's private mount namespace; undone by the
// destructor. Problem() says why it could not (empty when it did).
class TTestResolver {
public:
  TTestResolver();
  ~TTestResolver();
  TTestResolver(const TTestResolver&) = delete;
  TTestResolver& operator=(const TTestResolver&) = delete;

  const std::string& Problem() const { return FProblem; }

private:
  std::string FFile;
  std::string FProblem;
  bool FMounted = false;
};
