#include "crawl/failure_hints.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "http/messages.h"
#include "http/response_head.h"
#include "mirror/messages.h"

namespace {

bool IsThroughProxy(const TFailure& f) { return !f.FProxy.empty(); }

// The status code of a failure that is a status line, the proxy's own after a refused tunnel.
std::optional<int> CodeOf(const TFailure& f) {
  std::string_view line = f.FMessage;
  if (line.starts_with(KMsgTunnelRefused)) line.remove_prefix(std::string_view(KMsgTunnelRefused).size());
  return StatusCodeOf(line);
}

// Only a proxy answers 407, to a request or to a tunnel.
bool IsProxyPasswordWanted(const TFailure& f) { return CodeOf(f) == 407; }

bool IsRefusedByProxyOrServer(const TFailure& f) {
  return IsThroughProxy(f) && f.FKind == TTargetKind::Listing && StatusCodeOf(f.FMessage) == 403;
}

// What a proxy answers, to a request or to a tunnel, when it cannot reach the server or gets
// no good answer from it.
bool IsUnreachableBehindProxy(const TFailure& f) {
  const auto code = CodeOf(f);
  return IsThroughProxy(f) && (code == 502 || code == 503 || code == 504);
}

// A tunnel the proxy would not open for this server (its 403, say), not one it could not.
bool IsRefusedTunnel(const TFailure& f) {
  return f.FMessage.starts_with(KMsgTunnelRefused) && !IsUnreachableBehindProxy(f);
}

bool IsRefusedDownload(const TFailure& f) {
  return f.FKind == TTargetKind::File && StatusCodeOf(f.FMessage) == 403;
}

bool IsRefusedConnection(const TFailure& f) {
  return f.FMessage.starts_with(KMsgConnect) && f.FMessage.ends_with("#10061)");
}

bool IsTimeOut(const TFailure& f) { return f.FMessage.ends_with("#10060)"); }

bool IsUnknownHost(const TFailure& f) { return f.FMessage.ends_with(KMsgUnknownHost); }

// Through a proxy the crawl looks up and connects to the proxy alone.
bool IsProxyUnreachable(const TFailure& f) {
  return IsThroughProxy(f) && (IsRefusedConnection(f) || IsUnknownHost(f) || IsTimeOut(f));
}

bool IsUnknownAuthority(const TFailure& f) {
  return f.FMessage.starts_with(KMsgCertificateOf) && f.FMessage.ends_with(KMsgUnknownAuthority);
}

// A plain HTTP server answers a TLS handshake with a status line, which is no TLS record.
bool IsTlsToPlainPort(const TFailure& f) {
  return f.FOverTls && f.FMessage.starts_with(KMsgHandshake) && f.FMessage.ends_with(KMsgNotTls);
}

// A TLS port answers plain HTTP with a TLS record (an alert); a web server's TLS port with a
// 400 to the request it could not read; many TLS servers, on https's own port too, close or
// reset the connection without a word.
bool IsPlainToTlsPort(const TFailure& f) {
  if (f.FOverTls) return false;
  if (f.FMessage.size() >= 2 && (f.FMessage[0] == '\x15' || f.FMessage[0] == '\x16') && f.FMessage[1] == '\x03')
    return true;
  const bool reset = f.FMessage.starts_with(KMsgReceive) && f.FMessage.ends_with("#10054)");
  if (f.FPort == 443 && (f.FMessage == KMsgNoAnswer || reset)) return true;
  return f.FKind == TTargetKind::Listing && f.FPort != 80 && StatusCodeOf(f.FMessage) == 400;
}

bool IsUnauthorized(const TFailure& f, TLoginRefusal why) {
  return StatusCodeOf(f.FMessage) == 401 && f.FLogin == why;
}

bool IsLoginRefused(const TFailure& f) { return IsUnauthorized(f, TLoginRefusal::Refused); }

bool IsLoginNotGiven(const TFailure& f) { return IsUnauthorized(f, TLoginRefusal::NotGiven); }

bool IsLoginWithheld(const TFailure& f) { return IsUnauthorized(f, TLoginRefusal::WithheldOverPlainHttp); }

bool IsLoginNotBasic(const TFailure& f) { return IsUnauthorized(f, TLoginRefusal::NotBasic); }

bool IsForbiddenListing(const TFailure& f) {
  return f.FKind == TTargetKind::Listing && StatusCodeOf(f.FMessage) == 403;
}

bool IsMissingListing(const TFailure& f) {
  return f.FKind == TTargetKind::Listing && StatusCodeOf(f.FMessage) == 404;
}

bool IsMissingFile(const TFailure& f) {
  return f.FKind == TTargetKind::File && StatusCodeOf(f.FMessage) == 404;
}

bool IsCutShort(const TFailure& f) { return f.FMessage == KMsgTruncated; }

bool IsNoAnswer(const TFailure& f) { return f.FMessage == KMsgNoAnswer; }

bool IsBadChunkedBody(const TFailure& f) {
  return f.FMessage == KMsgBadChunkSize || f.FMessage == KMsgBadChunkEnd;
}

// "the gzip body is corrupt: ...", "the deflate body is cut short".
bool IsUndecodableBody(const TFailure& f) {
  if (!f.FMessage.starts_with("the gzip body") && !f.FMessage.starts_with("the deflate body")) return false;
  return f.FMessage.find(KMsgCodedBodyCorrupt) != std::string_view::npos || f.FMessage.ends_with(KMsgCodedBodyCutShort);
}

bool IsFileCreation(const TFailure& f) { return f.FMessage.starts_with(KMsgCreateFile); }

// ENOTDIR: a file stands where a folder of the path must be; EISDIR: a folder where the file must.
bool IsFileAndFolderOfOneName(const TFailure& f) {
  return IsFileCreation(f) && (f.FSystemError == ENOTDIR || f.FSystemError == EISDIR);
}

bool IsNameTooLong(const TFailure& f) { return IsFileCreation(f) && f.FSystemError == ENAMETOOLONG; }

// The viewers' own pages that a source may be copied from: a file's log or its text.
bool IsNoListing(const TFailure& f) {
  return f.FMessage.starts_with("this ") && f.FMessage.find(" page is not a directory listing") != std::string_view::npos;
}

bool IsUncreatableMirror(const TFailure& f) { return f.FMessage.starts_with(KMsgMirrorUncreatable); }

bool IsUnwritable(const TFailure& f) {
  return f.FMessage.starts_with(KMsgCreateFile) || f.FMessage.starts_with(KMsgWriteFile);
}

struct THint {
  bool (*FApplies)(const TFailure& failure);
  std::string_view FText;
  // The system's reason goes first, when the failure carries one.
  bool FWithReason = false;
};

// The first row that applies gives the line.
constexpr THint KHints[] = {
    {IsProxyPasswordWanted,
     "The proxy wants a user name and password, or refused the ones given: write them in the "
     "proxy's address, http://USER:PASSWORD@HOST:PORT/ (in --proxy, http_proxy or https_proxy, "
     "or the window's \"Proxy...\" dialog), with any @ : / or % in them as %40 %3A %2F %25."},
    {IsRefusedTunnel,
     "The proxy would not open a tunnel to the server for https: it may allow tunnels to "
     "port 443 alone, or not to this server; ask its administrator, or reach the server "
     "without it (--no-proxy, or the server's name in no_proxy)."},
    {IsProxyUnreachable,
     "The proxy cannot be reached: check its address in --proxy, http_proxy or https_proxy "
     "(or the window's \"Proxy...\" dialog), and that it is running; the crawl connects to "
     "the proxy alone, which connects to the server."},
    {IsRefusedByProxyOrServer,
     "The proxy, or the server behind it, refuses this address: ask the proxy's "
     "administrator whether it lets this server through, check the source address, or reach "
     "the server without the proxy (--no-proxy, or the server's name in no_proxy)."},
    {IsUnreachableBehindProxy,
     "The proxy could not get an answer from the server: check the host and port in the "
     "source, and that the server is up."},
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
    {IsUnknownAuthority,
     "The server's certificate is signed by an authority this machine does not trust, such as "
     "a site's own: if you trust it, give that authority's certificate (a PEM file) with "
     "--ca-file FILE; for the window, start it the same way: pelmor --ca-file FILE."},
    {IsTlsToPlainPort,
     "That port answers in plain HTTP, not TLS: try the source with http:// instead of https://."},
    {IsPlainToTlsPort,
     "That port seems to speak TLS (https), which a plain HTTP request cannot reach: try the "
     "source with https:// instead of http://."},
    {IsLoginRefused,
     "The server refused the user name and password: check them (--user NAME, the password "
     "typed or in --password-file FILE, or the host's line in ~/.netrc), then crawl again."},
    {IsLoginNotGiven,
     "The server asks for a user name and password: give them with --user NAME (the password "
     "is then asked for, or read from --password-file FILE) or in ~/.netrc (machine HOST login "
     "NAME password SECRET); for the window, start it the same way: pelmor --user NAME. Over "
     "plain http they go out only with --allow-plain-password."},
    {IsLoginWithheld,
     "The server asks for the password over plain http, where it would cross the network "
     "readable by anyone on the way, so it was not sent: use the source's https:// address if "
     "the server has one, or give --allow-plain-password to send it anyway."},
    {IsLoginNotBasic,
     "The server asks for a login in a scheme other than Basic, the only one Pelmor speaks: "
     "ask the server's owner for Basic authentication over https."},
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
    {IsUndecodableBody,
     "The server's compressed answer does not decode: try again, or crawl without "
     "--compressed; nothing half-written was kept."},
    {IsFileAndFolderOfOneName,
     "The server lists a file and a folder of the same name, which one folder on disk cannot "
     "hold side by side: only the one mirrored first is kept; with --keep-going (Keep going "
     "in the window) the crawl mirrors everything else."},
    {IsNameTooLong,
     "The name is too long for the file system here (at most 255 bytes a name and 4,096 a "
     "path, in UTF-8, where a letter of another code page takes two bytes): this file cannot "
     "be mirrored; with --keep-going (Keep going in the window) the crawl mirrors everything "
     "else."},
    {IsNoListing,
     "The source must be the address of a folder's listing, as the viewer shows it when you "
     "open a folder (it ends in /): open the folder that holds this file in a browser, and copy "
     "that address."},
    {IsUncreatableMirror,
     "Choose a mirror folder you may write to (--mirror-root DIR, or Choose... in the "
     "window), or make this one and give yourself the right to write in it."},
    {IsUnwritable,
     "The mirror folder cannot be written here: check its permissions and free space, or "
     "choose another mirror folder (--mirror-root, or Choose... in the window).",
     true},
};

}  // namespace

std::string FailureHint(const TFailure& failure) {
  for (const auto& hint : KHints) {
    if (!hint.FApplies(failure)) continue;
    if (!hint.FWithReason || failure.FSystemError == 0) return std::string(hint.FText);
    return "The system's reason: " + std::generic_category().message(failure.FSystemError) + ". " +
           std::string(hint.FText);
  }
  return {};
}
