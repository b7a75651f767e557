#include "http/line_buffer.h"

#include <algorithm>

std::optional<std::size_t> FindDelimiter(std::string_view buffer, std::string_view delimiter,
                                         std::size_t& searched) {
  if (delimiter.empty()) return 0;
  // A delimiter may straddle the old end, so back up by its length less one.
  const std::size_t overlap = delimiter.size() - 1;
  const std::size_t from = searched > overlap ? std::min(searched - overlap, buffer.size()) : 0;
  const auto found = buffer.find(delimiter, from);
  if (found != std::string_view::npos) return found;
  searched = buffer.size();
  return std::nullopt;
}
