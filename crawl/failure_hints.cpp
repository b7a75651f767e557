#include "crawl/failure_hints.h"

#include <cerrno>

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

bool IsRefusedDownload(const TFailure& f) {
  return f.FKind == TTargetKind::File && StatusCodeOf(f.FMessage) == "403";
}

bool IsRefusedConnection(const TFailure& f) {
  return f.FMessage.starts_with(KMsgConnect) && f.FMessage.ends_with("#10061)");
}

bool IsTimeOut(const TFailure& f) { return f.FMessage.ends_with("#10060)"); }

bool IsUnknownHost(const TFailure& f) { return f.FMessage.ends_with(KMsgUnknownHost); }

bool IsForbiddenListing(const TFailure& f) {
  return f.FKind == TTargetKind::Listing && StatusCodeOf(f.FMessage) == "403";
}

bool IsMissingListing(const TFailure& f) {
  return f.FKind == TTargetKind::Listing && StatusCodeOf(f.FMessage) == "404";
}

bool IsMissingFile(const TFailure& f) {
  return f.FKind == TTargetKind::File && StatusCodeOf(f.FMessage) == "404";
}

bool IsCutShort(const TFailure& f) { return f.FMessage == KMsgTruncated; }

bool IsNoAnswer(const TFailure& f) { return f.FMessage == KMsgNoAnswer; }

bool IsBadChunkedBody(const TFailure& f) {
  return f.FMessage == KMsgBadChunkSize || f.FMessage == KMsgBadChunkEnd;
}

bool IsFileCreation(const TFailure& f) { return f.FMessage.starts_with(KMsgCreateFile); }

// ENOTDIR: a file stands where a folder of the path must be; EISDIR: a folder where the file must.
bool IsFileAndFolderOfOneName(const TFailure& f) {
  return IsFileCreation(f) && (f.FSystemError == ENOTDIR || f.FSystemError == EISDIR);
}

bool IsNameTooLong(const TFailure& f) { return IsFileCreation(f) && f.FSystemError == ENAMETOOLONG; }

bool IsUnwritable(const TFailure& f) {
  return f.FMessage.starts_with(KMsgCreateFile) || f.FMessage.starts_with(KMsgWriteFile);
}

struct THint {
  bool (*FApplies)(const TFailure& failure);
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
    {IsFileAndFolderOfOneName,
     "The server lists a file and a folder of the same name, which one folder on disk cannot "
     "hold side by side: only the one mirrored first is kept; with --keep-going (Keep going "
     "in the window) the crawl mirrors everything else."},
    {IsNameTooLong,
     "The name is too long for the file system here (at most 255 bytes a name and 4,096 a "
     "path, in UTF-8, where a letter of another code page takes two bytes): this file cannot "
     "be mirrored; with --keep-going (Keep going in the window) the crawl mirrors everything "
     "else."},
    {IsUnwritable,
     "The mirror folder cannot be written here: check its permissions and free space, or "
     "choose another mirror folder (--mirror-root, or Choose... in the window)."},
};

}  // namespace

std::string FailureHint(const TFailure& failure) {
  for (const auto& hint : KHints)
    if (hint.FApplies(failure)) return std::string(hint.FText);
  return {};
}
