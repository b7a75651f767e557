#include "crawl/failure_hints.h"

namespace {

// The code of a status line ("HTTP/1.1 403 Forbidden" gives "403"); empty for other text.
std::string_view StatusCodeOf(std::string_view message) {
  if (!message.starts_with("HTTP/")) return {};
  const auto space = message.find(' ');
  if (space == std::string_view::npos) return {};
  return message.substr(space + 1, 3);
}

bool IsRefusedDownload(std::string_view message, TTargetKind kind) {
  return kind == TTargetKind::File && StatusCodeOf(message) == "403";
}

struct THint {
  bool (*FApplies)(std::string_view message, TTargetKind kind);
  std::string_view FText;
};

// The first row that applies gives the line.
constexpr THint KHints[] = {
    {IsRefusedDownload,
     "The server refuses to send file contents: its download view is switched off, so no "
     "tool can mirror this repository from it."},
};

}  // namespace

std::string FailureHint(std::string_view message, TTargetKind kind) {
  for (const auto& hint : KHints)
    if (hint.FApplies(message, kind)) return std::string(hint.FText);
  return {};
}
