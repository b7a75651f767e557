#include "crawl/listing/link_resolve.h"

#include <vector>

#include "crawl/listing/html_refs.h"
#include "crawl/listing/html_tags.h"
#include "crawl/listing/percent_encode.h"
#include "mirror/url_path.h"
#include "platform/ascii_case.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Browsers drop the white space around an href and any tab or line break inside it.
std::string CleanHref(std::string_view href) {
  while (!href.empty() && IsHtmlSpace(href.front())) href.remove_prefix(1);
  while (!href.empty() && IsHtmlSpace(href.back())) href.remove_suffix(1);
  std::string out;
  for (char c : href)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The scheme of an href, lower-cased, when it starts with one ("name:" before any "/?").
std::optional<std::string> SchemeOf(std::string_view href) {
  if (href.empty() || !IsAsciiLetter(href[0])) return std::nullopt;
  for (std::size_t i = 1; i < href.size(); ++i) {
    const char c = href[i];
    if (c == ':') {
      return AsciiLowered(href.substr(0, i));
    }
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  return std::nullopt;
}

std::uint16_t DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

struct THostPort {
  std::string_view FHost;
  std::string_view FPort;  // empty when none is written
};

// "host:port" split at the colon after the host (after the "]" of an IPv6 literal).
THostPort SplitHostPort(std::string_view authority) {
  const auto hostEnd = authority.starts_with('[') ? authority.find(']') : std::string_view::npos;
  const auto colon = authority.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
  if (colon == std::string_view::npos) return {authority, {}};
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// True when an authority ("user@host:port", a user part ignored, a port left out meaning
// the scheme's own) names the origin.
bool NamesOrigin(std::string_view authority, const TLinkOrigin& origin) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  const auto [host, port] = SplitHostPort(authority);
  if (!EqualsIgnoringAsciiCase(host, origin.FHost)) return false;
  if (port.empty()) return DefaultPort(origin.FScheme) == origin.FPort;
  return PortNumber(port) == origin.FPort;
}

// "." and ".." segments taken out of a path from "/", as a browser does; never above "/".
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t from = 1;
  while (true) {
    const auto slash = path.find('/', from);
    const bool last = slash == std::string_view::npos;
    const auto segment = path.substr(from, last ? std::string_view::npos : slash - from);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (segment == ".") {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    from = slash + 1;
  }
  std::string out;
  for (const auto segment : kept) out.append("/").append(segment);
  return out.empty() ? "/" : out;
}

// Bytes a request line cannot carry as they are, escaped the way a browser sends them.
std::string EncodeUnsafeBytes(std::string_view text) {
  return PercentEncode(text, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

// A path from "/" with an optional query, put into its final form.
std::string FinishTarget(std::string_view target) {
  const auto query = target.find('?');
  std::string out = RemoveDotSegments(target.substr(0, query));
  if (query != std::string_view::npos) out.append(target.substr(query));
  return EncodeUnsafeBytes(out);
}

// The href resolved to a path from "/" with its query, before its final form.
std::optional<std::string> MergeHref(std::string_view href, const TLinkOrigin& origin,
                                     std::string_view pageTarget) {
  if (const auto scheme = SchemeOf(href)) {
    if (*scheme != origin.FScheme) return std::nullopt;
    href.remove_prefix(scheme->size() + 1);
  }
  if (href.starts_with("//")) {
    href.remove_prefix(2);
    const auto end = href.find_first_of("/?");
    if (!NamesOrigin(href.substr(0, end), origin)) return std::nullopt;
    if (end == std::string_view::npos) return std::string("/");
    const auto rest = href.substr(end);
    return rest.front() == '?' ? "/" + std::string(rest) : std::string(rest);
  }
  if (href.empty()) return std::string(pageTarget);
  if (href.front() == '/') return std::string(href);
  if (href.front() == '?') return std::string(PathOfTarget(pageTarget)).append(href);
  const auto folder = UrlFolderOf(pageTarget);
  return (folder.empty() ? std::string("/") : std::string(folder)).append(href);
}

}  // namespace

std::optional<std::string> ResolveLink(std::string_view href, const TLinkOrigin& origin,
                                       std::string_view pageTarget) {
  std::string clean = CleanHref(href);
  if (const auto hash = clean.find('#'); hash != std::string::npos) clean.resize(hash);
  // A page's own address has no fragment either.
  const auto merged = MergeHref(clean, origin, pageTarget.substr(0, pageTarget.find('#')));
  if (!merged) return std::nullopt;
  return FinishTarget(*merged);
}

std::optional<std::string> ResolveHref(std::string_view href, const TLinkOrigin& origin, std::string_view pageTarget) {
  return ResolveLink(DecodeHtmlRefs(href), origin, pageTarget);
}
