#include "crawl/crawl_loop.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "crawl/credentials.h"
#include "crawl/failure_hints.h"
#include "crawl/file_visit.h"
#include "crawl/keep_going.h"
#include "crawl/listing/reader.h"
#include "crawl/listing_visit.h"
#include "crawl/post_log.h"
#include "crawl/source_folder.h"
#include "crawl/target_workers.h"
#include "http/proxy_choice.h"
#include "http/resolve.h"
#include "http/source_address.h"
#include "mirror/messages.h"
#include "platform/crawl_error.h"
#include "platform/folder_lock.h"
#include "platform/socket_closer.h"

namespace {

constexpr const char* KMsgMirrorBusy = "another crawl is using the mirror folder ";
constexpr const char* KMsgMirrorBusyEnd = "; try again once it has ended";
constexpr const char* KMsgMirrorUnlockable = "cannot lock the mirror folder ";

// The clean-up of every crawl, whichever way it ends: the window back to idle.
class TCrawlEnd {
public:
  explicit TCrawlEnd(TCrawlSession& session) : FSession(session) {}
  ~TCrawlEnd() {
    // Every socket of the crawl is closed before its end is shown.
    FinishClosingSockets();
    try {
      FSession.FWindow.SetButtonCaption("GO");
    } catch (...) {
      // The window is going away; the state must still return to idle.
    }
    FSession.FState.store(csIdle);
    FSession.FWindow.Beep();
  }
  TCrawlEnd(const TCrawlEnd&) = delete;
  TCrawlEnd& operator=(const TCrawlEnd&) = delete;

private:
  TCrawlSession& FSession;
};

// One crawl per mirror at a time: two crawls writing the same stores would lose each
// other's lines. Held until the crawl's clean-up, so the next crawl can start at once.
TFolderLock LockMirrorRoot(const std::string& root) {
  const std::string folder = root.empty() ? "/" : root;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) FailWithSystemError(KMsgMirrorUncreatable + folder + ": " + made.message(), made.value());
  try {
    return TFolderLock(folder);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::operation_would_block) Fail(KMsgMirrorBusy + folder + KMsgMirrorBusyEnd);
    Fail(KMsgMirrorUnlockable + folder + ": " + e.code().message());
  }
}

// Why the server's latest 401 stood, if one did in this crawl.
TLoginRefusal LoginRefusalOf(const TCrawlContext& c) {
  return c.FServerLogin ? c.FServerLogin->Refusal() : TLoginRefusal::None;
}

// The failure with the line that explains it, met while requesting a target of `kind`.
ECrawlError Explained(const TCrawlContext& c, const ECrawlError& e, TTargetKind kind) {
  return e.WithHint(FailureHint({e.Message(), kind, e.SystemError(), c.FOrigin.FScheme == "https", c.FOrigin.FPort,
                                 c.FProxyShown, LoginRefusalOf(c)}));
}

// Before the crawl counts as ended, every file it downloaded is durable and in its store.
struct TStoreDurableRevisions {
  TDurableRevisions& FRevisions;
  ~TStoreDurableRevisions() { FRevisions.Finish(); }
};

TLinkOrigin OriginOf(const TSourceAddress& source) {
  return TLinkOrigin{source.FScheme == TScheme::Https ? "https" : "http", source.FHostText, source.Port()};
}

void HandleExplained(const TTargetContext& t, const TListedTarget& target, IFileLookup& lookup) {
  try {
    if (target.FKind == TTargetKind::File) return VisitFile(t, target, lookup);
    if (MarkListingRead(t.Crawl(), target.FTarget)) VisitListing(t, target.FTarget);
  } catch (const ECrawlError& e) {
    if (!e.Hint().empty()) throw;
    throw Explained(t.Crawl(), e, target.FKind);
  }
}

// With keep-going, a target that fails gets its own "!! " line with the message and is
// skipped: a file keeps its old copy and revision, a listing skips its folder (what it had
// found is dropped). A failure that would hit every later target still ends the crawl.
void HandleTarget(const TTargetContext& t, const TListedTarget& target, IFileLookup& lookup) {
  const std::size_t found = t.FFound.size();
  try {
    HandleExplained(t, target, lookup);
  } catch (const ECrawlError& e) {
    const TCrawlContext& c = t.Crawl();
    if (!c.FKeepGoing || EndsTheCrawlEvenKeepingGoing(e.Message(), e.SystemError(), LoginRefusalOf(c))) throw;
    t.FFound.erase(t.FFound.begin() + static_cast<std::ptrdiff_t>(found), t.FFound.end());
    std::vector<std::string> lines = {"!! " + target.FTarget + " - " + e.Message()};
    // Its explanation, indented under it, as the failure box shows it under the message.
    if (!e.Hint().empty()) lines.push_back("   " + e.Hint());
    t.FLog.LogLines(lines);
    ++t.Progress().FFilesFailed;
  }
}

// One crawl, from the name lookup to the empty stack or the stop.
void Crawl(TCrawlSession& session) {
  TCrawlContext& c = session.FContext;
  TStoreDurableRevisions revisions{c.FRevisions};
  const TSourceAddress source = ParseSourceAddress(c.FSourceText);
  c.FHost = source.FHost;
  c.FPath = source.FPath;
  c.FOrigin = OriginOf(source);
  const TFolderLock mirrorLock = LockMirrorRoot(c.FMirrorRoot);
  const std::optional<TProxyAddress> proxy =
      ChooseProxy(source, c.FTransport.FProxyRequest, c.FTransport.FProxyEnvironment);
  c.FProxyShown = proxy ? proxy->Shown() : std::string();
  c.FServerLogin.reset();
  // A login given for one server goes to no other: the window's source may change.
  TTransportOptions transport = c.FTransport;
  if (transport.FLoginFor && !IsLoginFor(*transport.FLoginFor, source)) transport.FLogin.reset();
  if (!transport.FLogin) transport.FLogin = NetrcLoginFor(source.FHost);
  const TServer server = ResolveServer(source, transport, c.FAbort, proxy);
  c.FServerLogin = server.FLogin;
  c.FPending.clear();
  c.FPreparedFolders.clear();
  c.FFolderEntries.clear();
  c.FVisitedListings.clear();
  c.FWalkRoot.reset();
  c.FNameClaims.clear();
  c.FStores.clear();
  TListedTarget first = SourceTargetOf(c.FPath);
  c.FSourceRoot = SourceFolderOf(c.FMirrorRoot, source, first.FTarget, c.FTag);
  // Where this source's files are, when it is not the mirror folder itself.
  if (c.FSourceRoot != c.FMirrorRoot) {
    TWindowLogSink log(session.FWindow);
    log.Log("== this source's folder " + c.FSourceRoot);
  }
  // Which proxy sees the crawl's requests, without its password.
  if (!c.FProxyShown.empty()) {
    TWindowLogSink log(session.FWindow);
    log.Log("== proxy " + c.FProxyShown);
  }
  c.FPending.push_back(std::move(first));
  RunTargetWorkers(session, server, HandleTarget);
}

// How the crawl ended, recorded before its clean-up, which the front ends take as the end.
void CrawlAndRecordTheEnd(TCrawlSession& session) {
  try {
    Crawl(session);
  } catch (const ECrawlAborted&) {
    session.FProgress.Finish(coStopped);
    throw;
  } catch (const ECrawlError& e) {
    session.FProgress.Finish(coFailed);
    // The name lookup comes before any target, so its failure has no explanation yet.
    if (!e.Hint().empty()) throw;
    throw Explained(session.FContext, e, TTargetKind::Listing);
  } catch (...) {
    session.FProgress.Finish(coFailed);
    throw;
  }
  session.FProgress.Finish(session.FState.load() == csStopRequested ? coStopped : coDone);
}

}  // namespace

void RunCrawl(TCrawlSession& session) {
  TCrawlEnd end(session);
  CrawlAndRecordTheEnd(session);
}
