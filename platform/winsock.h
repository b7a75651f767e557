// Our stand-in for the socket library the crawler was written against: the same calls and
// results (INVALID_SOCKET, SOCKET_ERROR, the last error as a WinSock code) over POSIX.
// Every call that can block is bounded by the net limits below and wakes at once when the
// crawl's abort signal is raised; such a call then fails with WSAEINTR.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/abort_signal.h"

class TReceiveBatch;

namespace ws {

using TSocket = int;
inline constexpr TSocket INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

// The time limits of a connection, in one place: a connect must complete within the first,
// a receive must bring a byte within the second, and once a response has begun, every next
// FLowSpeedBytes of it must come within FLowSpeedMs (0 turns that rule off). Under 1 KiB a
// minute is about 17 bytes a second, far below the slowest real link (a 300 bit/s modem
// brings 2 KiB a minute) and below what a slow script between two rows sends, yet a server
// dripping a byte every 59 s is cut off after a minute.
struct TNetLimits {
  int FConnectMs = 30'000;
  int FReceiveMs = 60'000;
  int FLowSpeedBytes = 1024;
  int FLowSpeedMs = 60'000;
};
// The limits in force for every connection of this process.
TNetLimits NetLimits();
// Replaces the limits; the fault tests shorten them this way. Never fails.
void SetNetLimits(TNetLimits limits);

// Starts the socket library (nothing to do on POSIX); returns 0.
int Startup(std::uint16_t versionRequested);
// Creates a stream socket; INVALID_SOCKET and a last error on failure.
TSocket Socket(int family, int type, int protocol);
// One socket address of any family (IPv4 or IPv6).
struct TSocketAddress {
  sockaddr_storage FAddress{};
  socklen_t FLength = 0;
  int Family() const { return FAddress.ss_family; }
};

// Connects within the connect limit; SOCKET_ERROR and a last error on failure, timeout or abort.
int Connect(TSocket s, const sockaddr_in& address, const TAbortSignal& abort);
int Connect(TSocket s, const TSocketAddress& address, const TAbortSignal& abort);
// Sends up to len bytes, never raising SIGPIPE; the count sent, or SOCKET_ERROR.
int Send(TSocket s, const char* data, int len, const TAbortSignal& abort);
// Receives up to len bytes; the count, 0 when the peer has closed, or SOCKET_ERROR
// (also when no byte came within the receive limit, or on abort). With `waitMs` >= 0 it waits
// at most that long instead of the receive limit (WSAETIMEDOUT either way).
int Recv(TSocket s, char* data, int len, const TAbortSignal& abort, int waitMs = -1);
// Receives like Recv, but asks the kernel for up to TReceiveBatch::KBatch receives of at
// most len bytes in one call, and serves later calls from `batch` until it is used up. The
// batch belongs to one connection; Reset() it when the connection ends. A receive of at least
// TReceiveBatch::KMinBytes, once the batch is used up, goes straight to `data`. With `waitMs` >= 0
// it waits at most that long instead of the receive limit (WSAETIMEDOUT either way).
int Recv(TSocket s, char* data, int len, const TAbortSignal& abort, TReceiveBatch& batch, int waitMs = -1);
// What the socket holds right now, looked at without waiting or taking anything.
enum class TPeek { Nothing, Bytes, Closed };
// Nothing waiting, bytes waiting, or the peer closed (or the socket failed). Never fails.
TPeek PeekNow(TSocket s);
// Closes the socket; returns 0 or SOCKET_ERROR.
int CloseSocket(TSocket s);
// Reads a dotted IPv4 address; INADDR_NONE when it is not one (so also for 255.255.255.255).
std::uint32_t InetAddr(const std::string& text);
// Every address of a host name, IPv4 and IPv6, in the resolver's order, with `port`; empty
// when nothing is found or the abort signal was raised while looking. Thread-safe.
std::vector<TSocketAddress> LookupAddresses(const std::string& name, std::uint16_t port, const TAbortSignal& abort);
// Host to network byte order.
std::uint16_t Htons(std::uint16_t value);
// The WinSock code of the last failure of this thread.
int LastError();
// Sets that code, for a layer above the socket (TLS) that fails on its own. Never fails.
void SetLastError(int code);

}  // namespace ws
