// Which failures are worth another try, what a Retry-After asks, and the waits between tries.
#include <gtest/gtest.h>

#include "crawl/retry_rules.h"

namespace {

using namespace std::chrono_literals;

TEST(RetryRules, OnlyAFailureThatMayPassIsWorthAnotherTry) {
  struct TCase {
    const char* FMessage;
    bool FWorth;
  };
  const TCase cases[] = {
      {"HTTP/1.1 503 Service Unavailable", true},
      {"HTTP/1.0 502 Bad Gateway", true},
      {"HTTP/1.1 504 Gateway Timeout", true},
      {"HTTP/1.1 429 Too Many Requests", true},
      {"HTTP/1.1 404 Not Found", false},
      {"HTTP/1.1 401 Unauthorized", false},
      {"HTTP/1.1 403 Forbidden", false},
      {"HTTP/1.1 500 Internal Server Error", false},
      {"HTTP/1.1 5030 Odd", false},
      {"connexion impossible(WINSOCK #10061)", true},
      {"connexion impossible(WINSOCK #10060)", true},
      {"erreur de lecture(WINSOCK #10054)", true},
      {"erreur de lecture(WINSOCK #10060)", true},
      {"erreur de lecture(WINSOCK #10022)", false},
      {"erreur d'\xE9" "criture(WINSOCK #10054)", true},
      {"transfert incomplet", true},
      {"the gzip body is cut short", true},
      {"the deflate body is cut short", true},
      {"the gzip body is corrupt: incorrect data check", false},
      {"HTTP/1.1 407 Proxy Authentication Required", false},
      {"the proxy refused the tunnel: HTTP/1.1 503 Service Unavailable", false},
      {"the server closed the connection without answering", true},
      {"transfer too slow: under 1024 bytes in 60 s", true},
      {"the server's answer has no status line", false},
      {"the certificate of h comes from an unknown authority", false},
      {"impossible de cr\xE9" "er le fichier /m/a.c", false},
      {"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsWorthAnotherTry(c.FMessage), c.FWorth) << c.FMessage;
}

TEST(RetryRules, ARetryAfterIsSecondsOrAnHttpDate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t now = 784111777;
  struct TCase {
    const char* FValue;
    std::optional<std::chrono::seconds> FWait;
  };
  const TCase cases[] = {
      {"120", 120s},
      {" 7 ", 7s},
      {"0", 0s},
      {"99999999999999999999999", std::chrono::seconds::max()},
      {"Sun, 06 Nov 1994 08:50:07 GMT", 30s},
      {"Sunday, 06-Nov-94 08:50:37 GMT", 60s},
      {"Sun Nov  6 08:51:37 1994", 120s},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
      {"Sun, 06 Foo 1994 08:50:07 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 8:50:07 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:50:07 CET", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(RetryAfterOf(c.FValue, now), c.FWait) << c.FValue;
}

TEST(RetryRules, TheWaitsDoubleUpToTheirCapAndTheServersIsCutToItsOwn) {
  const std::vector<std::chrono::milliseconds> growing = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
  for (std::size_t i = 0; i < growing.size(); ++i)
    EXPECT_EQ(WaitBeforeRetry(static_cast<int>(i) + 1, std::nullopt), growing[i]) << i + 1;
  EXPECT_EQ(WaitBeforeRetry(100, std::nullopt), 30s);
  EXPECT_EQ(WaitBeforeRetry(3, 7s), 7s);
  EXPECT_EQ(WaitBeforeRetry(1, 0s), 0s);
  EXPECT_EQ(WaitBeforeRetry(1, 600s), 120s);
  EXPECT_EQ(WaitBeforeRetry(1, std::chrono::seconds::max()), 120s);
}

}  // namespace
