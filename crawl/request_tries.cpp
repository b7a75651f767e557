#include "crawl/request_tries.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "http/response_head.h"
#include "platform/ascii_case.h"

namespace {

// How often a wait looks at the crawl state: a stop asked is not a signal it can poll.
constexpr std::chrono::milliseconds KStateLook{50};

// "2 s", "0.5 s", "120 s".
std::string SecondsText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(wait.count()) / 1000);
  return text;
}

// The value of a head line named `name` (any case), or nothing.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  if (!EqualsIgnoringAsciiCase(line.substr(0, name.size()), name)) return std::nullopt;
  return line.substr(name.size() + 1);
}

}  // namespace

void WaitOrGiveUp(const TCrawlSession& session, std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (session.FContext.FAbort.IsRaised() || session.FState.load() >= csStopRequested) throw ECrawlAborted();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd abort{session.FContext.FAbort.Fd(), POLLIN, 0};
    poll(&abort, 1, static_cast<int>(std::min(left, KStateLook).count()));
  }
}

void TRequestTries::ReadRetryAfter(TConnection& connection, const ECrawlError& e) noexcept {
  FRetryAfter.reset();
  const auto status = StatusCodeOf(e.Message());
  if (FSession.FContext.FRetries == 0 || !status || (*status != 429 && *status != 503)) return;
  try {
    // The status line is read; the rest of the head follows it, up to its empty line.
    for (std::string line = connection.ReadHeadLine(); !line.empty(); line = connection.ReadHeadLine())
      if (const auto value = ValueOf(line, "Retry-After")) FRetryAfter = RetryAfterOf(*value, std::time(nullptr));
  } catch (...) {
    // A head that cannot be read says nothing of when to come back.
  }
}

void TRequestTries::WaitToTryAgain(const ECrawlError& e, int retry) {
  const std::chrono::milliseconds wait = WaitBeforeRetry(retry, FRetryAfter);
  FRetryAfter.reset();
  FLog.Log("~~ " + FTarget + " - " + e.Message() + "; trying again in " + SecondsText(wait) + " (" +
           std::to_string(retry) + " of " + std::to_string(FSession.FContext.FRetries) + ")");
  const double scale = FSession.FContext.FRetryWaitScale;
  WaitOrGiveUp(FSession, std::chrono::milliseconds(std::llround(static_cast<double>(wait.count()) * scale)));
}
