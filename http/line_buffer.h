// The delimiter search of the line reader, as a pure function: it remembers how much of the
// buffer it has already searched, so a long line assembled from small receives costs linear
// time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Longest line the reader assembles before it gives up (a hostile peer could send one
// endless line).
inline constexpr std::size_t KMaxLineBytes = 16u << 20;

// Position of the first `delimiter` in `buffer`, searching only where the first `searched`
// bytes (known to hold none) could still end one. When none is found, `searched` becomes
// the buffer's size. An empty delimiter is found at 0.
std::optional<std::size_t> FindDelimiter(std::string_view buffer, std::string_view delimiter,
                                         std::size_t& searched);
