// The scripted test server shared by every network test: for each request target it
// answers given bytes, optionally a byte at a time, stalling or cutting the connection at a
// given point, and it records the exact bytes of every request. One connection at a time
// (or each on a thread of its own once asked), every wait bounded, stopped by its destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TScriptedReply {
  TScriptedReply(std::string bytes = {}) : FBytes(std::move(bytes)) {}

  std::string FBytes;
  bool FDrip = false;                       // one byte per send, with a pause between
  std::optional<std::size_t> FStallAfter;   // send this many bytes, then hold the line
  bool FResumeAfterStall = false;           // after the stall, send the rest, then close
  std::optional<std::size_t> FCloseAfter;   // send this many bytes, then close
  bool FReset = false;                      // close with a reset instead of a FIN
};

// A raw HTTP response: status line, headers (each CR LF ended), an empty line, the body.
std::string HttpResponse(const std::string& statusLine, const std::string& body,
                         const std::vector<std::string>& headers = {});
// A file's row of a listing as ViewCVS 0.9 writes it: its name's anchor, then the link to
// its revision `rev`.
std::string ViewCvsFileRow(const std::string& name, const std::string& rev);
// "HTTP/1.1 200 OK", "Connection: close" and the body, as the real server answers.
std::string OkResponse(const std::string& body, const std::string& contentType = "text/html");
// `bytes` held back for the server's stall time before the first of them, then sent whole:
// a server that answers that much later, whatever the machine's speed.
TScriptedReply AnsweredAfterTheStall(std::string bytes);

class TScriptServer {
public:
  // Listens on address:port (127.0.0.1:80 by default; "::1" for IPv6); throws
  // std::runtime_error if it cannot.
  explicit TScriptServer(const std::string& address = "127.0.0.1", int port = 80);
  ~TScriptServer();
  TScriptServer(const TScriptServer&) = delete;
  TScriptServer& operator=(const TScriptServer&) = delete;

  // Answers `target` with `reply` from now on.
  void Serve(const std::string& target, TScriptedReply reply);
  void Serve(const std::string& target, const std::string& bytes) { Serve(target, TScriptedReply{bytes}); }
  // Answers the requests for `target` with `replies` in turn, the last one from then on.
  void ServeInTurn(const std::string& target, std::vector<TScriptedReply> replies);
  // Answers every unknown target with `reply` (a 404 until this is called).
  void ServeByDefault(TScriptedReply reply);
  // How long a stalled reply holds the connection before the server closes it.
  void SetStallTime(std::chrono::milliseconds stall) { FStallMs = static_cast<int>(stall.count()); }
  // Ends the stall in progress at once, or the next one as soon as it begins.
  void EndStall() { ++FStallEnds; }
  // From now on answers each connection on a thread of its own, as a server with several
  // workers does, instead of one after the other.
  void AnswerConcurrently() { FConcurrent = true; }
  // The most connections that were being answered at the same moment.
  int MostAtOnce() const { return FMostAtOnce.load(); }
  // From now on waits for the next request on a connection once a reply has gone out whole,
  // as a server with persistent connections does (until the client closes, or 5 s pass).
  void KeepConnectionsOpen() { FKeepOpen = true; }
  // The next `count` requests that come on a connection that has already served one are
  // not answered: the connection is closed at once, as a server closes an idle connection
  // (with a reset instead of a FIN when `reset`).
  void CloseKeptConnections(int count, bool reset = false) {
    FKeptCloseReset = reset;
    FKeptCloses = count;
  }
  // From now on a request for one of `targets` is answered only once each of them has been
  // asked for as many times (or 5 s have passed): the client must have them all in flight
  // at once.
  void AnswerTogether(std::vector<std::string> targets);
  // The connections accepted so far.
  int Accepts() const { return FAccepts.load(); }
  // For each request so far, in order, the number of the connection it came on (from 1).
  std::vector<int> ConnectionOfEachRequest() const;

  // The raw bytes of each request so far, in order.
  std::vector<std::string> Requests() const;
  // The target of each request so far (between "GET " and the last " HTTP/").
  std::vector<std::string> Targets() const;
  // Waits until at least `count` requests came in, at most `timeout`; true when they did.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
  void Loop();
  void Answer(int client, int connection);
  void Send(int client, const TScriptedReply& reply);
  // Holds the line for the stall time, until EndStall or until the client closes.
  void Stall(int client);
  void AnswerCounted(int client, int connection);
  // Holds a request for `target` until AnswerTogether's group has caught up with it.
  void WaitForTheGroup(std::unique_lock<std::mutex>& lock, const std::string& target);
  // Reads one request head; empty when the client closed first or the time ran out.
  std::string ReadRequest(int client);

  int FListener = -1;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FStallMs{10'000};
  std::atomic<int> FStallEnds{0};  // EndStall calls not yet spent on a stall
  std::atomic<bool> FConcurrent{false};
  std::atomic<int> FAtOnce{0};
  std::atomic<int> FMostAtOnce{0};
  std::atomic<bool> FKeepOpen{false};
  std::atomic<int> FKeptCloses{0};
  std::atomic<bool> FKeptCloseReset{false};
  std::atomic<int> FAccepts{0};
  std::vector<std::thread> FAnswering;  // the loop's own: the concurrent answers
  mutable std::mutex FLock;
  std::condition_variable FAsked;       // a request was recorded
  std::vector<std::string> FTogether;   // targets answered together
  std::map<std::string, TScriptedReply> FReplies;
  std::map<std::string, std::vector<TScriptedReply>> FInTurn;  // the replies still to come, in order
  std::optional<TScriptedReply> FDefault;
  std::vector<std::string> FRequests;
  std::vector<int> FRequestConnections;
  std::thread FThread;
};

// The target of a raw request: the bytes between "GET " and the last " HTTP/" of its first line.
std::string TargetOfRequest(const std::string& request);
