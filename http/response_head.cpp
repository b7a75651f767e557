/*
 * Answers questions about single lines of a response head, given without their line end, and keeps
 * no state between calls. The status checks rest on StatusCodeOf, except IsPersistentVersion,
 * which reads the version itself. The header checks go through HeaderValue, which matches the name
 * and trims the value; those for lists then split it with TokensOf. Facts that span several lines,
 * such as two differing lengths, are left to the caller to combine.
 */
#include "http/response_head.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/ascii_case.h"

std::optional<int> StatusCodeOf(std::string_view statusLine) {
  if (!statusLine.starts_with("HTTP/")) return {};
  const auto space = statusLine.find(' ');
  // In "HTTP/1.1 200 OK" the space is at 8, so the code fills 9 to 11 and the line needs at least
  // 12 characters. Only the first space counts: with two in a row the code would start with a
  // blank and be refused.
  if (space == std::string_view::npos || statusLine.size() < space + 4) return {};
  const auto code = statusLine.substr(space + 1, 3);
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  if (statusLine.size() > space + 4 && statusLine[space + 4] != ' ') return {};
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// An empty optional never equals 200, so a malformed status line does not pass.
bool StatusLinePasses(std::string_view statusLine) { return StatusCodeOf(statusLine) == 200; }

bool IsInterimStatus(std::string_view statusLine) {
  const auto code = StatusCodeOf(statusLine);
  return code && *code >= 100 && *code <= 199 && *code != 101;
}

namespace {

// The value of a header line named `name` (lower case, with its ":"; the line's name in any
// letter case), blanks around it removed; empty when the line is another header.
std::optional<std::string_view> HeaderValue(std::string_view headerLine, std::string_view name) {
  if (headerLine.size() < name.size()) return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only the line's side is lowered, so a capital in `name` would never match. As `name` ends in
    // ":", a blank before the line's colon makes it another header.
    if (AsciiLower(headerLine[i]) != name[i]) return {};
  }
  auto value = headerLine.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// The comma-separated tokens of a header value, blanks around each removed, lower case.
std::vector<std::string> TokensOf(std::string_view value) {
  // The result holds at least one token: an empty value gives one empty string, and "a,,b" gives
  // three tokens. Callers decide whether empty ones matter.
  std::vector<std::string> tokens;
  for (;;) {
    const auto comma = value.find(',');
    std::string_view token = value.substr(0, comma);
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
    tokens.push_back(AsciiLowered(token));
    if (comma == std::string_view::npos) return tokens;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<std::string> CodingOf(std::string_view headerLine) {
  auto value = HeaderValue(headerLine, "content-encoding:");
  const bool transfer = !value;
  if (transfer) value = HeaderValue(headerLine, "transfer-encoding:");
  if (!value) return {};
  auto tokens = TokensOf(*value);
  // Empty members go first, so that "gzip, chunked," still ends in "chunked" for the next check.
  std::erase(tokens, std::string());
  if (transfer && !tokens.empty() && tokens.back() == "chunked") tokens.pop_back();
  std::erase(tokens, std::string("identity"));
  if (tokens.empty()) return {};
  // The whole value is returned, not the tokens left: "gzip, chunked" comes back with its
  // "chunked".
  return std::string(*value);
}

std::optional<bool> ChunkedOf(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "transfer-encoding:");
  if (!value) return {};
  auto tokens = TokensOf(*value);
  // Empty list members ("gzip, , chunked") do not count as codings.
  std::erase(tokens, std::string());
  return !tokens.empty() && tokens.back() == "chunked";
}

bool AsksToClose(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "connection:");
  if (!value) return false;
  const auto tokens = TokensOf(*value);
  return std::find(tokens.begin(), tokens.end(), "close") != tokens.end();
}

bool IsPersistentVersion(std::string_view statusLine) {
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 8) return false;
  const char minor = statusLine[7];
  if (minor < '1' || minor > '9') return false;
  return statusLine.size() == 8 || statusLine[8] == ' ';
}

// Together with ContentLengthOf this tells a bad length from another header, as both give an empty
// optional there.
bool IsContentLength(std::string_view headerLine) { return HeaderValue(headerLine, "content-length:").has_value(); }

bool IsContentEncoding(std::string_view headerLine) {
  return HeaderValue(headerLine, "content-encoding:").has_value();
}

std::optional<std::uint64_t> ContentLengthOf(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "content-length:");
  if (!value) return {};
  std::optional<std::uint64_t> length;
  for (const std::string& token : TokensOf(*value)) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    // The number must fill its token: "42x" stops early, and a value past 64 bits sets an error.
    // An empty member, as in "42,", voids the whole line, unlike in ChunkedOf.
    if (token.empty() || error != std::errc() || end != token.data() + token.size()) return {};
    if (length && *length != number) return {};
    length = number;
  }
  return length;
}

bool IsRedirectStatus(std::string_view statusLine) {
  const auto code = StatusCodeOf(statusLine);
  return code == 301 || code == 302;
}

std::optional<std::string> LocationOf(std::string_view headerLine) {
  const auto value = HeaderValue(headerLine, "location:");
  if (!value || value->empty()) return {};
  return std::string(*value);
}

bool IsWellFormedLocation(std::string_view location) {
  return std::none_of(location.begin(), location.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the cast
    // lets them through.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}
