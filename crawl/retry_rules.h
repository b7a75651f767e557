// When a failed request is worth another try, and how long to wait before it (pure).
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

// The most a server's Retry-After is waited for; a longer one is cut to this.
inline constexpr std::chrono::seconds KRetryAfterAtMost{120};
// The first wait before another try, doubled at each try after it, up to the second value.
inline constexpr std::chrono::seconds KFirstRetryWait{1};
inline constexpr std::chrono::seconds KRetryWaitAtMost{30};

// True for a failure that may pass when the request is made again: the connection refused,
// reset or timed out, a transfer cut short (a compressed body's stream too) or too slow, a
// close before any answer, and the answers 429, 502, 503 and 504. Never for another status (a
// 404, a 401, a proxy's 407...), a tunnel the proxy refused, a TLS failure, a body that does
// not decode, or a failure of the mirror's files. `message` is the crawl error's. Never fails.
bool IsWorthAnotherTry(std::string_view message);

// What a Retry-After value asks: a number of seconds, or an HTTP date (the three forms HTTP
// allows) as seen at `now`, a date gone by being 0; nothing for a value that is neither.
// Never fails.
std::optional<std::chrono::seconds> RetryAfterOf(std::string_view value, std::time_t now);

// The wait before try `retry` (1 for the first try again): the server's `retryAfter` up to
// KRetryAfterAtMost when it gave one, else KFirstRetryWait doubled for each try before, up to
// KRetryWaitAtMost. Never fails.
std::chrono::milliseconds WaitBeforeRetry(int retry, std::optional<std::chrono::seconds> retryAfter);
