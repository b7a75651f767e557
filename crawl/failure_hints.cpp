#include "crawl/failure_hints.h"

#include "http/messages.h"
#include "mirror/messages.h"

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

bool IsRefusedConnection(std::string_view message, TTargetKind) {
  return message.starts_with(KMsgConnect) && message.ends_with("#10061)");
}

bool IsTimeOut(std::string_view message, TTargetKind) { return message.ends_with("#10060)"); }

bool IsUnknownHost(std::string_view message, TTargetKind) { return message.ends_with(KMsgUnknownHost); }

bool IsForbiddenListing(std::string_view message, TTargetKind kind) {
  return kind == TTargetKind::Listing && StatusCodeOf(message) == "403";
}

bool IsMissingListing(std::string_view message, TTargetKind kind) {
  return kind == TTargetKind::Listing && StatusCodeOf(message) == "404";
}

bool IsMissingFile(std::string_view message, TTargetKind kind) {
  return kind == TTargetKind::File && StatusCodeOf(message) == "404";
}

bool IsCutShort(std::string_view message, TTargetKind) { return message == KMsgTruncated; }

bool IsNoAnswer(std::string_view message, TTargetKind) { return message == KMsgNoAnswer; }

bool IsBadChunkedBody(std::string_view message, TTargetKind) {
  return message == KMsgBadChunkSize || message == KMsgBadChunkEnd;
}

bool IsUnwritable(std::string_view message, TTargetKind) {
  return message.starts_with(KMsgCreateFile) || message.starts_with(KMsgWriteFile);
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
    {IsRefusedConnection,
     "Nothing answers at that address: check the host and port in the source, and that the "
     "web server is running."},
    {IsTimeOut,
     "The server did not answer in time: check the host and port, your network and any "
     "firewall or proxy on the way, then try again."},
    {IsUnknownHost,
     "No computer has that name: check the spelling of the host in the source, and that this "
     "machine can look names up."},
    {IsForbiddenListing,
     "The server does not let this folder be listed: check the source address, or ask the "
     "server's owner for access."},
    {IsMissingListing,
     "There is no listing at this address; it may have moved: open the source in a browser "
     "and copy the address of the repository's folder again."},
    {IsMissingFile,
     "The server no longer has this revision; it may have changed since the listing was "
     "read: crawl again to fetch the new one."},
    {IsCutShort,
     "The server closed the connection before the whole file had come: try again; nothing "
     "half-written was kept."},
    {IsNoAnswer,
     "The server took the connection and closed it without a word: it may be overloaded or "
     "restarting, or that port may speak another protocol (https:// or http://); try again."},
    {IsBadChunkedBody,
     "The server's answer came in chunks that do not add up: try again, or crawl without "
     "--keep-alive (the window's Keep-alive entry); nothing half-written was kept."},
    {IsUnwritable,
     "The mirror folder cannot be written here: check its permissions and free space, or "
     "choose another mirror folder (--mirror-root, or Choose... in the window)."},
};

}  // namespace

std::string FailureHint(std::string_view message, TTargetKind kind) {
  for (const auto& hint : KHints)
    if (hint.FApplies(message, kind)) return std::string(hint.FText);
  return {};
}
