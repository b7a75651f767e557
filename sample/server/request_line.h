// Reading an HTTP/1.0 request head: where it ends, what its first line says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor_sample {

// Offset just past the blank line that ends a request head (CR LF CR LF, or
// LF LF, or a mix such as LF CR LF), or nullopt while the head is incomplete.
std::optional<std::size_t> FindHeadEnd(std::string_view received);

struct RequestLine {
  std::string method;   // "GET"
  std::string target;   // raw bytes between the method's space and the last " HTTP/"
  std::string version;  // "HTTP/1.0"
};

// Parses the first line of a head (up to LF, a CR before it dropped). The
// target is everything between "METHOD " and the LAST " HTTP/" of the line, so
// raw spaces and any other byte stay in it. nullopt when the line has no
// method, no " HTTP/" or an empty target.
std::optional<RequestLine> ParseRequestLine(std::string_view head);

// A target split at its first "?": path before, query after (without the "?").
struct SplitTarget {
  std::string_view path;
  std::string_view query;
  bool has_query = false;
};
SplitTarget SplitAtQuery(std::string_view target);

// The raw (not decoded) value of the first parameter called `name` in a query
// such as "rev=1.4&content-type=text/vnd.viewcvs-markup"; nullopt if absent.
std::optional<std::string_view> QueryParam(std::string_view query, std::string_view name);

}  // namespace pelmor_sample
