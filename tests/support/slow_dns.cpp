#include "tests/support/slow_dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::size_t KHeaderBytes = 12;
constexpr std::uint16_t KTypeA = 1;
constexpr int KNoSuchName = 3;

struct TQuestion {
  std::string FName;        // lower case, labels joined by "."
  std::uint16_t FType = 0;
  std::size_t FEnd = 0;     // offset just past the question in the query
};

// Reads the first question after the header, where each label follows its length byte and a zero
// byte ends the name: 1 'a' 2 'b' 'c' 0 becomes "a.bc". Letters are lowered because DNS names
// ignore case, so keys in the name map must be lower case to match. Malformed or truncated input
// gives nothing.
std::optional<TQuestion> ParseQuestion(const std::string& query) {
  if (query.size() < KHeaderBytes) return {};
  TQuestion q;
  std::size_t at = KHeaderBytes;
  while (at < query.size() && query[at] != 0) {
    const auto length = static_cast<unsigned char>(query[at]);
    // Compressed names never appear in a question the resolver sends.
    if (length > 63 || at + 1 + length > query.size()) return {};
    if (!q.FName.empty()) q.FName += '.';
    for (std::size_t i = 0; i < length; ++i) {
      char c = query[at + 1 + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      q.FName += c;
    }
    at += 1 + length;
  }
  // Five bytes must remain: the zero byte, two of type and two of class. For the name "a", at
  // stops at 14 and the question ends at 19.
  if (at + 5 > query.size()) return {};
  q.FType = static_cast<std::uint16_t>(static_cast<unsigned char>(query[at + 1]) << 8 |
                                       static_cast<unsigned char>(query[at + 2]));
  q.FEnd = at + 5;
  return q;
}

void PutShort(std::string& out, unsigned value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// The answer to one query: its question echoed, an A record when the name is known.
std::optional<std::string> AnswerFor(const std::string& query,
                                     const std::map<std::string, std::string>& names) {
  const auto question = ParseQuestion(query);
  if (!question) return {};
  const auto known = names.find(question->FName);
  in_addr address{};
  const bool answer = known != names.end() && question->FType == KTypeA &&
                      inet_pton(AF_INET, known->second.c_str(), &address) == 1;
  std::string out = query.substr(0, 2);  // the query's id
  const unsigned recursionDesired = static_cast<unsigned char>(query[2]) & 0x01;
  out += static_cast<char>(0x80 | recursionDesired);                        // a response
  // A known name asked for another type, such as an IPv6 address, gets code 0 with no records.
  // Code 3 would tell the resolver that the name does not exist at all.
  out += static_cast<char>(0x80 | (known == names.end() ? KNoSuchName : 0));  // recursion available
  PutShort(out, 1);
  PutShort(out, answer ? 1 : 0);
  PutShort(out, 0);
  PutShort(out, 0);
  out += query.substr(KHeaderBytes, question->FEnd - KHeaderBytes);
  if (!answer) return out;
  // The top two bits mark a pointer and the rest is an offset, so this is 0xC00C: the name at byte
  // 12, right after the header.
  PutShort(out, 0xC000 | KHeaderBytes);  // the name, as a pointer to the question's
  PutShort(out, KTypeA);
  PutShort(out, 1);                      // class IN
  PutShort(out, 0);
  PutShort(out, 60);                     // time to live
  PutShort(out, 4);
  // inet_pton has already stored the address in network byte order, so its bytes go out unchanged.
  out.append(reinterpret_cast<const char*>(&address), 4);
  return out;
}

struct TPendingAnswer {
  TClock::time_point FDue;
  sockaddr_in FPeer;
  std::string FBytes;
};

}  // namespace

TSlowDns::TSlowDns(std::map<std::string, std::string> names, std::chrono::milliseconds delay,
                   const std::string& address)
    : FNames(std::move(names)), FDelay(delay) {
  FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(53);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const std::string why = std::strerror(errno);
    if (FSocket >= 0) close(FSocket);
    throw std::runtime_error("test name server cannot bind " + address + ":53: " + why);
  }
  FThread = std::thread(&TSlowDns::Loop, this);
}

TSlowDns::~TSlowDns() {
  // Loop sees the flag after its current pass; answers not yet due are then dropped, so stopping
  // does not wait for the delay.
  FStopping = true;
  FThread.join();
  close(FSocket);
}

bool TSlowDns::WaitForQueries(int count, std::chrono::milliseconds timeout) const {
  const auto deadline = TClock::now() + timeout;
  while (FQueries.load() < count) {
    if (TClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TSlowDns::Loop() {
  std::vector<TPendingAnswer> pending;
  while (!FStopping) {
    pollfd p{FSocket, POLLIN, 0};
    // The 5 ms limit keeps the loop turning without traffic, so due answers go out and a stop is
    // noticed.
    if (poll(&p, 1, 5) > 0) {
      char query[512];
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      const ssize_t n = recvfrom(FSocket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
      if (n > 0) {
        ++FQueries;
        // A query that cannot be parsed is still counted but gets no answer.
        if (auto answer = AnswerFor(std::string(query, static_cast<std::size_t>(n)), FNames))
          pending.push_back({TClock::now() + FDelay, peer, std::move(*answer)});
      }
    }
    // Each answer leaves on its own time, so a slow one never holds up the others.
    const auto now = TClock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->FDue > now) {
        ++it;
        continue;
      }
      sendto(FSocket, it->FBytes.data(), it->FBytes.size(), 0, reinterpret_cast<const sockaddr*>(&it->FPeer),
             sizeof it->FPeer);
      it = pending.erase(it);
    }
  }
}

TTestResolver::TTestResolver() {
  std::string pattern = "/tmp/pelmor-resolv-XXXXXX";
  // mkstemp replaces the X's in the buffer itself, so pattern holds the real file name afterwards.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    FProblem = std::string("mkstemp: ") + std::strerror(errno);
    return;
  }
  FFile = pattern;
  // A long timeout: the tests decide how slow the answer is, not the resolver.
  const std::string text = "nameserver 127.0.0.1\noptions timeout:15 attempts:1\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    FProblem = "cannot write " + FFile;
    return;
  }
  // Mounts made here must not leak back into the machine's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    FProblem = std::string("private mounts: ") + std::strerror(errno);
    return;
  }
  if (mount(FFile.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    FProblem = std::string("bind mount over /etc/resolv.conf: ") + std::strerror(errno);
    return;
  }
  FMounted = true;
}

TTestResolver::~TTestResolver() {
  // Each step is undone only if the constructor got that far, so an early failure leaves the
  // machine's own resolv.conf mount state alone.
  if (FMounted) umount2("/etc/resolv.conf", MNT_DETACH);
  if (!FFile.empty()) unlink(FFile.c_str());
}
