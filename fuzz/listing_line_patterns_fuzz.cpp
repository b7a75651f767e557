// The line patterns on arbitrary pages, against a model written from the listing rules:
// an anchor line yields its link text up to the quote (empty without one) or, without a
// link, sets the revision pattern from the anchor's name; any other line yields the first
// match of that pattern (as written or as links encode the name) up to its "&".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/listing/line_patterns.h"

namespace {

constexpr std::string_view KAnchor = "<a name=\"";
constexpr std::string_view KLink = "href=\"";

class TModel {
public:
  std::optional<std::string> Scan(std::string_view line) {
    const auto anchor = line.find(KAnchor);
    if (anchor != std::string_view::npos) return AnchorLine(line.substr(anchor + KAnchor.size()));
    if (FName.empty() && !FHaveName) return std::nullopt;
    return RevisionLine(line);
  }

private:
  std::optional<std::string> AnchorLine(std::string_view named) {
    const auto link = named.find(KLink);
    if (link != std::string_view::npos) {
      const auto text = named.substr(link + KLink.size());
      const auto quote = text.find('"');
      return std::string(quote == std::string_view::npos ? std::string_view() : text.substr(0, quote));
    }
    const auto quote = named.find('"');
    if (quote != std::string_view::npos) {
      FName = std::string(named.substr(0, quote));
      FHaveName = true;
    }
    return std::nullopt;
  }

  std::optional<std::string> RevisionLine(std::string_view line) const {
    std::size_t best = std::string_view::npos;
    for (const std::string& name : {FName, EncodeLinkName(FName)})
      best = std::min(best, line.find(std::string(KLink) + name + "?rev="));
    if (best == std::string_view::npos) return std::nullopt;
    const auto text = line.substr(best + KLink.size());
    const auto amp = text.find('&');
    if (amp == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(0, amp));
  }

  std::string FName;
  bool FHaveName = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  TLinePatterns scanner;
  TModel model;
  for (std::size_t from = 0; from <= page.size();) {
    auto end = page.find('\n', from);
    if (end == std::string_view::npos) end = page.size();
    const auto line = page.substr(from, end - from);
    const auto link = scanner.ScanLine(line);
    if (link != model.Scan(line)) __builtin_trap();
    // Whatever it yields is a piece of the line itself.
    if (link && line.find(*link) == std::string_view::npos) __builtin_trap();
    from = end + 1;
  }
  return 0;
}
