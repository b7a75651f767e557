#include "crawl/retry_rules.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "http/messages.h"
#include "http/response_head.h"

namespace {

// The socket errors, as SocketFail writes them, of a connection reset or timed out.
constexpr std::string_view KResetOrTimedOut[] = {"(WINSOCK #10054)", "(WINSOCK #10060)"};

bool EndsWithResetOrTimeOut(std::string_view message) {
  return std::any_of(std::begin(KResetOrTimedOut), std::end(KResetOrTimedOut),
                     [&](std::string_view code) { return message.ends_with(code); });
}

// A number of only digits, at most `most` of them; nothing otherwise.
std::optional<int> NumberOf(std::string_view text, std::size_t most = 4) {
  int n = 0;
  if (text.empty() || text.size() > most) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The month of its English abbreviation, 0 to 11.
std::optional<int> MonthOf(std::string_view name) {
  static constexpr std::string_view KMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m)
    if (name == KMonths[m]) return m;
  return std::nullopt;
}

// An HTTP date as seconds since 1970: "Sun, 06 Nov 1994 08:49:37 GMT", the obsolete
// "Sunday, 06-Nov-94 08:49:37 GMT", or "Sun Nov  6 08:49:37 1994". Read by hand, not by the
// C library's date parser, whose day and month names follow the locale.
std::optional<std::time_t> HttpDateOf(std::string_view value) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t end = std::min(value.find_first_of(" ,-", at), value.size());
    if (end > at) words.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  std::string_view day, month, year, time;
  if (words.size() == 6 && words[5] == "GMT") {
    day = words[1], month = words[2], year = words[3], time = words[4];
  } else if (words.size() == 5) {
    month = words[1], day = words[2], time = words[3], year = words[4];
  } else {
    return std::nullopt;
  }
  const auto d = NumberOf(day, 2), m = MonthOf(month), y = NumberOf(year);
  if (!d || !m || !y || time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  const auto hh = NumberOf(time.substr(0, 2), 2), mm = NumberOf(time.substr(3, 2), 2), ss = NumberOf(time.substr(6, 2), 2);
  if (!hh || !mm || !ss) return std::nullopt;
  std::tm parts{};
  // A two-digit year is of this century up to 69, as the obsolete form was read.
  parts.tm_year = year.size() == 2 ? (*y < 70 ? *y + 100 : *y) : *y - 1900;
  parts.tm_mon = *m;
  parts.tm_mday = *d;
  parts.tm_hour = *hh;
  parts.tm_min = *mm;
  parts.tm_sec = *ss;
  const std::time_t at = timegm(&parts);
  if (at == -1) return std::nullopt;
  return at;
}

}  // namespace

bool IsWorthAnotherTry(std::string_view message) {
  if (const auto status = StatusCodeOf(message))
    return *status == 429 || *status == 502 || *status == 503 || *status == 504;
  // Refused, timed out or unreachable: a busy or restarting server answers again later.
  if (message.starts_with(KMsgConnect)) return true;
  if (message.starts_with(KMsgReceive) || message.starts_with(KMsgSend)) return EndsWithResetOrTimeOut(message);
  // A compressed body whose stream had not ended when the connection did is a transfer cut
  // short too, one that only the decoder can tell.
  if (message.ends_with(KMsgCodedBodyCutShort)) return true;
  return message.starts_with(KMsgTruncated) || message.starts_with(KMsgNoAnswer) || message.starts_with(KMsgTooSlow);
}

std::optional<std::chrono::seconds> RetryAfterOf(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (value.front() >= '0' && value.front() <= '9') {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (end != value.data() + value.size()) return std::nullopt;
    // More digits than a wait can have: as long a wait as any.
    if (error == std::errc::result_out_of_range) return std::chrono::seconds::max();
    if (error != std::errc()) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const auto at = HttpDateOf(value);
  if (!at) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(0, *at - now));
}

std::chrono::milliseconds WaitBeforeRetry(int retry, std::optional<std::chrono::seconds> retryAfter) {
  if (retryAfter) return std::min(*retryAfter, KRetryAfterAtMost);
  std::chrono::milliseconds wait = KFirstRetryWait;
  for (int i = 1; i < retry && wait < KRetryWaitAtMost; ++i) wait *= 2;
  return std::min<std::chrono::milliseconds>(wait, KRetryWaitAtMost);
}
