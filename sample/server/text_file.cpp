/*
 * Reads a file whole and in binary mode, and cuts text into lines as views into the caller's
 * buffer, which must outlive them.
 */
#include "text_file.h"

#include <fstream>
#include <iterator>

namespace pelmor_sample {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

std::string_view TakeLine(std::string_view& text) {
  const std::size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  // Without an LF the rest is consumed, so a loop over the text ends.
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace pelmor_sample
