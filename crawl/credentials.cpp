#include "crawl/credentials.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crawl/netrc.h"
#include "platform/crawl_error.h"

namespace {

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes, or the errno that stopped the read.
std::optional<std::string> ReadSmallFile(const std::string& path, int& error) {
  const std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    error = errno;
    return {};
  }
  std::string bytes;
  char block[4096];
  while (const std::size_t n = std::fread(block, 1, sizeof block, file.get())) bytes.append(block, n);
  if (std::ferror(file.get())) {
    error = errno;
    return {};
  }
  return bytes;
}

}  // namespace

std::optional<std::string> PasswordOfFileText(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return {};
  return std::string(line);
}

std::string ReadPasswordFile(const std::string& path) {
  int error = 0;
  const auto bytes = ReadSmallFile(path, error);
  if (!bytes) FailWithSystemError(KMsgPasswordFile + path + ": " + std::strerror(error), error);
  auto password = PasswordOfFileText(*bytes);
  if (!password) Fail(path + KMsgEmptyPassword);
  return std::move(*password);
}

std::string NetrcPath() {
  if (const char* netrc = std::getenv("NETRC"); netrc && *netrc) return netrc;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.netrc";
  return {};
}

std::optional<TLogin> NetrcLoginFor(const std::string& host) {
  const std::string path = NetrcPath();
  if (path.empty()) return {};
  int error = 0;
  const auto bytes = ReadSmallFile(path, error);
  if (!bytes && error == ENOENT) return {};
  if (!bytes) FailWithSystemError(KMsgNetrcFile + path + ": " + std::strerror(error), error);
  const auto entry = NetrcEntryFor(*bytes, host);
  if (!entry || !entry->FLogin || !entry->FPassword) return {};
  return TLogin{*entry->FLogin, *entry->FPassword};
}
