// The codes a user can look up: Linux errno values turned into WinSock numbers.
#pragma once

namespace ws {

// Fallback for an errno with no WinSock counterpart: WSASYSCALLFAILURE.
inline constexpr int WSASYSCALLFAILURE = 10107;

// WinSock code for a POSIX errno (10000 + the BSD number for the socket family);
// WSASYSCALLFAILURE for anything outside the table. Never fails.
int WinSockCodeFromErrno(int error);

}  // namespace ws
