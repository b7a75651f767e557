/*
 * Checks that WinSockCodeFromErrno turns socket errno values into the Winsock numbers users know,
 * with one fallback code for the rest.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/winsock_errors.h"

namespace {

TEST(WinSockCodes, AreTheNumbersAUserCanLookUp) {
  const std::pair<int, int> cases[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},     {ECONNRESET, 10054},
      {ECONNABORTED, 10053}, {ENETUNREACH, 10051},   {EHOSTUNREACH, 10065},
      {EADDRNOTAVAIL, 10049}, {EADDRINUSE, 10048},   {EMFILE, 10024},
      {ENOTSOCK, 10038},     {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036},
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(ws::WinSockCodeFromErrno(error), code) << error;
}

// ENOENT is no socket error and 0 is no error at all, yet both give a failure code, never 0.
TEST(WinSockCodes, FallBackToSystemCallFailure) {
  EXPECT_EQ(ws::WinSockCodeFromErrno(ENOENT), ws::WSASYSCALLFAILURE);
  EXPECT_EQ(ws::WinSockCodeFromErrno(0), ws::WSASYSCALLFAILURE);
}

}  // namespace
