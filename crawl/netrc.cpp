#include "crawl/netrc.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The netrc text as a stream of tokens.
class TTokens {
public:
  explicit TTokens(std::string_view text) : FText(text) {}

  // The next token, or nothing at the end of the text.
  std::optional<std::string> Next() {
    while (FAt < FText.size() && IsSpace(FText[FAt])) ++FAt;
    if (FAt == FText.size()) return {};
    if (FText[FAt] == '"') return Quoted();
    const std::size_t start = FAt;
    while (FAt < FText.size() && !IsSpace(FText[FAt])) ++FAt;
    return std::string(FText.substr(start, FAt - start));
  }

  // Steps past a macro's body: the rest of the current line and every line up to and
  // including the first empty one.
  void SkipMacroBody() {
    std::size_t end = FText.size();
    if (const auto lf = FText.find("\n\n", FAt); lf != std::string_view::npos) end = std::min(end, lf + 2);
    if (const auto crlf = FText.find("\n\r\n", FAt); crlf != std::string_view::npos) end = std::min(end, crlf + 3);
    FAt = end;
  }

private:
  std::string Quoted() {
    std::string token;
    for (++FAt; FAt < FText.size() && FText[FAt] != '"'; ++FAt) {
      if (FText[FAt] == '\\' && FAt + 1 < FText.size()) ++FAt;
      token += FText[FAt];
    }
    if (FAt < FText.size()) ++FAt;  // the closing quote
    return token;
  }

  std::string_view FText;
  std::size_t FAt = 0;
};

enum class TEntryKind { None, Machine, Default };

}  // namespace

std::optional<TNetrcEntry> NetrcEntryFor(std::string_view netrc, std::string_view host) {
  std::optional<TNetrcEntry> machine, fallback;
  TEntryKind kind = TEntryKind::None;
  bool matches = false;  // the entry being read is the host's (or the first default)
  TNetrcEntry entry;
  // Keeps the entry just read where it belongs; the first of each kind wins.
  const auto finishEntry = [&] {
    if (matches && kind == TEntryKind::Machine && !machine) machine = entry;
    if (matches && kind == TEntryKind::Default && !fallback) fallback = entry;
    kind = TEntryKind::None;
    matches = false;
    entry = {};
  };
  TTokens tokens(netrc);
  while (const auto word = tokens.Next()) {
    if (*word == "machine") {
      finishEntry();
      const auto name = tokens.Next();
      if (!name) break;
      kind = TEntryKind::Machine;
      matches = EqualsIgnoringAsciiCase(*name, host);
    } else if (*word == "default") {
      finishEntry();
      kind = TEntryKind::Default;
      matches = true;
    } else if (*word == "macdef") {
      finishEntry();
      tokens.Next();  // the macro's name
      tokens.SkipMacroBody();
    } else if (*word == "login" || *word == "password" || *word == "account") {
      const auto value = tokens.Next();
      if (!value) break;
      if (*word == "login") entry.FLogin = *value;
      if (*word == "password") entry.FPassword = *value;
    }
  }
  finishEntry();
  return machine ? machine : fallback;
}
