// A TCP listener whose accept queue is full, so a connect to it neither succeeds nor fails:
// the kernel drops every new SYN and the client keeps waiting for an answer that only comes
// once the listener is released. This is how the tests get a connect that hangs, without a
// route or a firewall rule.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TBlackholeListener {
public:
  // Listens on address:80 with no room in its queue and fills the queue with one connection
  // of its own. Throws std::runtime_error when it cannot.
  explicit TBlackholeListener(const std::string& address = "127.0.0.3");
  // Closes everything; a client still waiting then sees its connect refused. Never fails.
  ~TBlackholeListener();
  TBlackholeListener(const TBlackholeListener&) = delete;
  TBlackholeListener& operator=(const TBlackholeListener&) = delete;

  // Makes room in the queue and from then on answers every connection with `reply` (after
  // reading its request). A client waiting in connect gets through at its next SYN, about
  // a second after it started.
  void Release(std::string reply);
  // Connections accepted since Release, the filler excluded.
  int Answered() const { return FAnswered.load(); }
  // Waits (at most `timeout`) until some client's connect to the listener is waiting for an
  // answer, as the kernel's TCP table shows it; true when one is.
  bool WaitForWaitingClient(std::chrono::milliseconds timeout) const;

private:
  void Serve();

  std::string FTableAddress;  // address:port as the kernel's TCP table writes it
  int FListener = -1;
  int FFiller = -1;
  std::string FReply;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FAnswered{0};
  std::thread FThread;
};
