/*
 * Finds the end of a request head and takes its first line and target apart. The split functions
 * return views, so the caller's text must outlive their results.
 */
#include "request_line.h"

namespace pelmor_sample {

std::optional<std::size_t> FindHeadEnd(std::string_view received) {
  // A line ends at LF; the head ends at the first line that is empty or a lone CR.
  std::size_t line_start = 0;
  while (true) {
    const std::size_t lf = received.find('\n', line_start);
    if (lf == std::string_view::npos) return std::nullopt;
    const std::size_t len = lf - line_start;
    // The first line never counts as the blank one. In "GET / HTTP/1.0", CR LF, CR LF the second
    // line starts at 16, holds a lone CR and ends at 17, so the result is 18.
    if (line_start > 0 && (len == 0 || (len == 1 && received[line_start] == '\r'))) return lf + 1;
    line_start = lf + 1;
  }
}

std::optional<RequestLine> ParseRequestLine(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos || sp == 0) return std::nullopt;
  const std::size_t ver = line.rfind(" HTTP/");
  // "GET  HTTP/1.0" with two spaces has sp 3 and ver 4, an empty target, and is refused.
  if (ver == std::string_view::npos || ver <= sp + 1) return std::nullopt;
  RequestLine out;
  out.method = std::string(line.substr(0, sp));
  out.target = std::string(line.substr(sp + 1, ver - sp - 1));
  out.version = std::string(line.substr(ver + 1));
  return out;
}

SplitTarget SplitAtQuery(std::string_view target) {
  SplitTarget out;
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) {
    out.path = target;
  } else {
    out.path = target.substr(0, q);
    out.query = target.substr(q + 1);
    // Tells "path?" with an empty query from "path" with none.
    out.has_query = true;
  }
  return out;
}

std::optional<std::string_view> QueryParam(std::string_view query, std::string_view name) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const std::size_t eq = item.find('=');
    if (item.substr(0, eq) == name) {
      // A parameter without "=" is present with an empty value, which differs from nullopt.
      return eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace pelmor_sample
