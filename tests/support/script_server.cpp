/*
 * Runs an HTTP server inside the test process: a background thread accepts connections, reads each
 * request head, picks the scripted reply for its target and sends it with the drip, stall or cut
 * that the reply asks for. Loop passes an accepted socket to AnswerCounted, which calls Answer,
 * and Answer alternates ReadRequest and Send until the connection is to end. The scripts and the
 * request records are shared with the test's thread under FLock, while the switches and counters
 * are atomics. Waits on a socket are cut into short polls, so that a stop is noticed soon.
 */
#include "tests/support/script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int KPollMs = 20;
// Bounds the reading of one request head and the wait for a group, and so also how long a kept
// connection may stay idle.
constexpr auto KRequestTimeout = std::chrono::seconds(5);

// True also when the peer has closed or the socket has failed, since poll reports those as events;
// the recv or accept that follows tells them apart. A timeout and a poll interrupted by a signal
// both give false, and the callers just go round again.
bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Sends every byte, unless the client has gone.
void SendAll(int client, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE and end the test
    // program. send may take fewer bytes than offered, hence the loop.
    const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Adds no Content-Length: unless `headers` brings one, the client learns where the body ends only
// from the close of the connection.
std::string HttpResponse(const std::string& statusLine, const std::string& body,
                         const std::vector<std::string>& headers) {
  std::string out = statusLine + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n" + body;
}

std::string ViewCvsFileRow(const std::string& name, const std::string& rev) {
  return "<td><a name=\"" + name + "\"\n\nhref=\"" + name + "\">\n<a href=\"" + name + "?rev=" + rev +
         "&content-type=text/vnd.viewcvs-markup\">\n";
}

std::string OkResponse(const std::string& body, const std::string& contentType) {
  return HttpResponse("HTTP/1.1 200 OK", body, {"Connection: close", "Content-Type: " + contentType});
}

TScriptedReply AnsweredAfterTheStall(std::string bytes) {
  TScriptedReply reply{std::move(bytes)};
  // With a limit of 0 Send's own loop sends nothing, and the part left for after the stall is the
  // whole of the bytes.
  reply.FStallAfter = 0;
  reply.FResumeAfterStall = true;
  return reply;
}

std::string TargetOfRequest(const std::string& request) {
  const std::string first = request.substr(0, request.find("\r\n"));
  const auto end = first.rfind(" HTTP/");
  // In "GET /a HTTP/1.1" the last " HTTP/" is at 6, so the target is the 2 bytes from 4, "/a". In
  // "GET HTTP/1.1" it is at 3, where end - 4 would wrap round to a huge length; that and any other
  // method give an empty target.
  if (first.rfind("GET ", 0) != 0 || end == std::string::npos || end < 4) return {};
  return first.substr(4, end - 4);
}

TScriptServer::TScriptServer(const std::string& address, int port) {
  // An address with a ":" is IPv6 ("::1").
  const bool v6 = address.find(':') != std::string::npos;
  FListener = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Lets a new server take the port while connections of an earlier one are still in TIME_WAIT.
  setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage storage{};
  socklen_t length = sizeof(sockaddr_in);
  if (v6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address.c_str(), &sa->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa->sin_addr);
  }
  if (bind(FListener, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(FListener, 16) != 0) {
    // Taken before close, which may change errno. The destructor does not run after a throw from
    // here, so the socket is closed by hand.
    const std::string why = std::strerror(errno);
    close(FListener);
    throw std::runtime_error("test server cannot listen on " + address + ":" + std::to_string(port) + ": " + why);
  }
  // Started last, when the socket already listens: a client may connect as soon as the constructor
  // returns, and the kernel queues it until Loop accepts.
  FThread = std::thread(&TScriptServer::Loop, this);
}

TScriptServer::~TScriptServer() {
  {
    // Under the lock, so that a request held for its group cannot miss the wake-up.
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FAsked.notify_all();
  // Loop joins the concurrent answers before it ends, so after this no other thread uses the
  // members or polls the listener.
  FThread.join();
  close(FListener);
}

// Replies still queued by ServeInTurn for the same target go out before this one, as Answer looks
// in FInTurn first.
void TScriptServer::Serve(const std::string& target, TScriptedReply reply) {
  std::lock_guard lock(FLock);
  FReplies[target] = std::move(reply);
}

// Needs at least one reply. Of A, B and C, the queue gets A and B while C becomes the standing
// reply, which answers the third request and those after it.
void TScriptServer::ServeInTurn(const std::string& target, std::vector<TScriptedReply> replies) {
  std::lock_guard lock(FLock);
  FReplies[target] = replies.back();
  replies.pop_back();
  FInTurn[target] = std::move(replies);
}

void TScriptServer::ServeByDefault(TScriptedReply reply) {
  std::lock_guard lock(FLock);
  FDefault = std::move(reply);
}

void TScriptServer::AnswerTogether(std::vector<std::string> targets) {
  std::lock_guard lock(FLock);
  FTogether = std::move(targets);
}

// The caller holds the lock and has already recorded its request. For a group of a and b, the
// second request for a waits until b has been asked for twice too. The wait lets go of the lock so
// that other connections can record theirs, which takes AnswerConcurrently. After a timeout the
// request is answered all the same.
void TScriptServer::WaitForTheGroup(std::unique_lock<std::mutex>& lock, const std::string& target) {
  if (std::find(FTogether.begin(), FTogether.end(), target) == FTogether.end()) return;
  const auto asked = [this](const std::string& t) {
    return std::count_if(FRequests.begin(), FRequests.end(), [&](const auto& r) { return TargetOfRequest(r) == t; });
  };
  const auto times = asked(target);
  FAsked.wait_for(lock, KRequestTimeout, [&] {
    return FStopping || std::all_of(FTogether.begin(), FTogether.end(), [&](const auto& t) { return asked(t) >= times; });
  });
}

std::vector<std::string> TScriptServer::Requests() const {
  std::lock_guard lock(FLock);
  return FRequests;
}

// Must not hold FLock itself: Requests takes it, and std::mutex is not recursive.
std::vector<std::string> TScriptServer::Targets() const {
  std::vector<std::string> targets;
  for (const auto& r : Requests()) targets.push_back(TargetOfRequest(r));
  return targets;
}

// Entry i belongs to entry i of Requests, since Answer adds to both under one lock.
std::vector<int> TScriptServer::ConnectionOfEachRequest() const {
  std::lock_guard lock(FLock);
  return FRequestConnections;
}

bool TScriptServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Requests().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TScriptServer::Loop() {
  while (!FStopping) {
    if (!WaitReadable(FListener, KPollMs)) continue;
    const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int connection = ++FAccepts;
    // Read afresh for each connection. In the other branch nothing more is accepted until this
    // client is done; later ones wait in the listen queue.
    if (FConcurrent)
      FAnswering.emplace_back(&TScriptServer::AnswerCounted, this, client, connection);
    else
      AnswerCounted(client, connection);
  }
  for (auto& answering : FAnswering) answering.join();
}

void TScriptServer::AnswerCounted(int client, int connection) {
  const int now = ++FAtOnce;
  // A failed exchange reloads `most`, so the loop ends once this thread has stored its count or
  // another has stored one at least as high.
  for (int most = FMostAtOnce.load(); now > most && !FMostAtOnce.compare_exchange_weak(most, now);) {
  }
  Answer(client, connection);
  // Counted off before the close, so a client that reconnects at once never looks like a
  // second one at the same moment.
  --FAtOnce;
  close(client);
}

// Stops at the blank line, and otherwise returns whatever has arrived when the client closes, the
// time runs out or the server stops. A chunk is kept whole, so bytes that came right behind the
// head are part of the result.
std::string TScriptServer::ReadRequest(int client) {
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + KRequestTimeout;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !FStopping &&
         std::chrono::steady_clock::now() < deadline) {
    if (!WaitReadable(client, KPollMs)) continue;
    char chunk[4096];
    const ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    request.append(chunk, static_cast<std::size_t>(n));
  }
  return request;
}

void TScriptServer::Answer(int client, int connection) {
  for (bool first = true;; first = false) {
    std::string request = ReadRequest(client);
    // A kept connection the client closed, or left idle: not a request.
    if (!first && request.empty()) return;
    TScriptedReply reply{HttpResponse("HTTP/1.1 404 Not Found", "not here\n", {"Connection: close"})};
    bool drop = false;
    {
      std::unique_lock lock(FLock);
      // Recorded before the reply is chosen, so a client that has its answer is sure to be in
      // Requests. A connection's first request is recorded even when empty.
      FRequests.push_back(request);
      FRequestConnections.push_back(connection);
      FAsked.notify_all();
      WaitForTheGroup(lock, TargetOfRequest(request));
      // Looked up only after the wait, which releases the lock: a script set in the meantime
      // counts.
      const auto it = FReplies.find(TargetOfRequest(request));
      const auto inTurn = FInTurn.find(TargetOfRequest(request));
      if (inTurn != FInTurn.end() && !inTurn->second.empty()) {
        reply = inTurn->second.front();
        inTurn->second.erase(inTurn->second.begin());
      } else if (it != FReplies.end()) {
        reply = it->second;
      }
      else if (FDefault)
        reply = *FDefault;
      int closes = FKeptCloses.load();
      // The exchange keeps a CloseKeptConnections call made since the load from being overwritten.
      // A dropped request stays recorded.
      drop = !first && closes > 0 && FKeptCloses.compare_exchange_strong(closes, closes - 1);
    }
    if (drop) {
      if (FKeptCloseReset) {
        // Lingering for 0 seconds makes the close in AnswerCounted send a reset instead of a FIN.
        const linger hard{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      }
      return;
    }
    // Sent without the lock, as a stall can be long and the test and other connections need FLock
    // meanwhile.
    Send(client, reply);
    const bool whole = !reply.FStallAfter && !reply.FCloseAfter && !reply.FReset;
    if (!FKeepOpen || !whole) return;
  }
}

void TScriptServer::Stall(int client) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FStallMs.load());
  while (!FStopping && std::chrono::steady_clock::now() < until) {
    int ends = FStallEnds.load();
    // Each stall spends one EndStall: after two calls made ahead, the next two stalls end at once.
    if (ends > 0 && FStallEnds.compare_exchange_strong(ends, ends - 1)) return;
    // A client that gave up closes its end; stop holding the line then.
    if (WaitReadable(client, KPollMs)) {
      char sink[256];
      // Bytes the client sends are read and thrown away, or they would hide the close behind them.
      if (recv(client, sink, sizeof sink, MSG_DONTWAIT) == 0) return;
    }
  }
}

void TScriptServer::Send(int client, const TScriptedReply& reply) {
  const int on = 1;
  // Otherwise Nagle's algorithm could hold back small writes and join the single bytes of a drip.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The smaller cut wins: of 100 bytes with a stall after 40 and a close after 10, 10 are sent and
  // the stall comes there.
  std::size_t limit = reply.FBytes.size();
  if (reply.FStallAfter) limit = std::min(limit, *reply.FStallAfter);
  if (reply.FCloseAfter) limit = std::min(limit, *reply.FCloseAfter);
  const std::size_t step = reply.FDrip ? 1 : limit;
  for (std::size_t sent = 0; sent < limit && !FStopping;) {
    const ssize_t n = send(client, reply.FBytes.data() + sent, std::min(step, limit - sent), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
    if (reply.FDrip) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  if (reply.FStallAfter) {
    Stall(client);
    // `limit` is never above the size, so substr cannot throw; at the size itself there is nothing
    // left to send.
    if (reply.FResumeAfterStall) SendAll(client, reply.FBytes.substr(limit));
  }
  if (reply.FReset) {
    const linger hard{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
}
