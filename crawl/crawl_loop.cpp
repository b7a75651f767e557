#include "crawl/crawl_loop.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "crawl/branch_removal.h"
#include "crawl/decoding_body_source.h"
#include "crawl/failure_hints.h"
#include "crawl/file_checks_ahead.h"
#include "crawl/keep_going.h"
#include "crawl/listing/link_resolve.h"
#include "crawl/listing/reader.h"
#include "crawl/listing_download.h"
#include "crawl/parallel_passes.h"
#include "crawl/post_log.h"
#include "crawl/response_body_source.h"
#include "crawl/source_folder.h"
#include "http/connection.h"
#include "http/connection_pool.h"
#include "http/request.h"
#include "http/response_head.h"
#include "http/resolve.h"
#include "http/source_address.h"
#include "mirror/download.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"
#include "platform/folder_lock.h"
#include "platform/socket_closer.h"

namespace {

constexpr const char* KMsgMirrorBusy = "another crawl is using the mirror folder ";
constexpr const char* KMsgMirrorBusyEnd = "; try again once it has ended";
constexpr const char* KMsgMirrorUnlockable = "cannot lock the mirror folder ";

// Redirects followed in a row for one listing before its answer counts as a failure.
constexpr int KMaxRedirects = 5;

// The end steps of every crawl, whichever way it ends.
class TEndSteps {
public:
  explicit TEndSteps(TCrawlSession& session) : FSession(session) {}
  ~TEndSteps() {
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
  TEndSteps(const TEndSteps&) = delete;
  TEndSteps& operator=(const TEndSteps&) = delete;

private:
  TCrawlSession& FSession;
};

// One crawl per mirror at a time: two crawls writing the same stores would lose each
// other's lines. Held until the crawl's end steps, so the next crawl can start at once.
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

// The failure with the line that explains it, met while requesting a target of `kind`.
ECrawlError Explained(const TCrawlContext& c, const ECrawlError& e, TTargetKind kind) {
  return e.WithHint(FailureHint({e.Message(), kind, e.SystemError(), c.FOrigin.FScheme == "https", c.FOrigin.FPort}));
}

// A listing is read once per crawl: a page that links to itself (an empty link, or one cut
// at the end of its line) would otherwise be asked for without end. Records the listing's
// request target; false when this crawl has read it already.
bool MarkListingRead(TCrawlContext& c, const std::string& target) {
  std::lock_guard lock(c.FVisitedLock);
  return c.FVisitedListings.insert(target).second;
}

// Before the crawl counts as ended, every file it downloaded is durable and in its store.
struct TStoreDurableRevisions {
  TDurableRevisions& FRevisions;
  ~TStoreDurableRevisions() { FRevisions.Finish(); }
};

TLinkOrigin OriginOf(const TSourceAddress& source) {
  return TLinkOrigin{source.FScheme == TScheme::Https ? "https" : "http", source.FHostText, source.Port()};
}

// The target a listing's redirect leads to; raises its status line when it may not be
// followed (another host or scheme, or one redirect too many).
std::string RedirectTarget(const TCrawlContext& c, const TRedirect& redirect,
                           const std::string& from, int followed) {
  if (followed >= KMaxRedirects) Fail(redirect.FStatusLine);
  const auto target = ResolveLink(redirect.FLocation, c.FOrigin, from);
  if (!target) Fail(redirect.FStatusLine);
  return *target;
}

// Runs `request` (a connection opened if need be, the request sent, its answer's head read),
// counting its time as waited for the server.
template <typename TRequest>
auto RequestAndWait(TCrawlSession& s, TRequest request) {
  const TNetworkWait wait(s.FProgress);
  return request();
}

// Requests a listing and receives its page whole into `page`, or returns its redirect. The
// connection is given back before the page is read for links, so the targets it names can
// go on it.
std::optional<TRedirect> FetchListing(TCrawlSession& s, const TServer& server, TPassPlace& place,
                                      const std::string& target, std::string& page) {
  const TBorrowedConnection connection(place.FConnections);
  auto redirect = RequestAndWait(s, [&] { return OpenAndRequestPageOrRedirect(connection.Get(), server, place.FLog, target); });
  if (redirect) return redirect;
  // Its files are checked against their folder once the page is read: the folder is read
  // while the page arrives. Not before the request: the read's threads, started then, held
  // the answer's head back by about a millisecond.
  if (const auto folder = ListingFolderOf(s.FContext.FSourceRoot, PathOfTarget(target)))
    s.FContext.FFolderEntries.ReadAhead(folder);
  place.HeadRead();
  page = ReadListingBody(connection.Get());
  return std::nullopt;
}

// The URL folder of a listing's request target: its path up to and with its last "/".
std::string_view UrlFolderOf(std::string_view target) {
  const std::string_view path = PathOfTarget(target);
  return path.substr(0, path.rfind('/') + 1);
}

// The files of a page have their names claimed in the order the passes will take them (last
// found first), so which of two names of one file on disk has it does not hang on which
// connection reaches its pass first. A mirror made before may have recorded both names over
// one body: that is undone here too, before any of their passes can decide on it.
void ClaimFileNames(TCrawlContext& c, const std::vector<TListedTarget>& targets) {
  for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
    if (target->FKind != TTargetKind::File || !MayGoBeyondAscii(target->FMirrorPath)) continue;
    try {
      const auto file = PrepareFileEntry(c.FSourceRoot, target->FMirrorPath, target->FRevision);
      if (file && !c.FNameClaims.Claim(*file, target->FMirrorPath, target->FTarget))
        ForgetRevisionsOfTwinNames(*file, c.FStores);
    } catch (const ECrawlError&) {
      // A bad escape fails the file's own pass.
    }
  }
}

// True for a "." or ".." segment, also escaped ("%2E%2E"): a server takes them out before it
// looks the path up.
bool IsDotSegment(std::string_view segment) {
  // The length of the dot at the start of `rest`: 1, 3 for "%2E" or "%2e", 0 for none.
  const auto dotAt = [](std::string_view rest) -> std::size_t {
    if (rest.starts_with('.')) return 1;
    if (rest.size() >= 3 && rest.starts_with("%2") && (rest[2] == 'E' || rest[2] == 'e')) return 3;
    return 0;
  };
  const std::size_t first = dotAt(segment);
  if (first == 0) return false;
  const std::size_t second = dotAt(segment.substr(first));
  return first + second == segment.size();
}

// Whether a listing's request target lies in the walk's folder: its path begins with it, and
// no "." or ".." segment after it leads back out, as a line-pattern link of "../" would.
bool IsInTheWalk(const TCrawlContext& c, std::string_view target) {
  const std::string_view path = PathOfTarget(target);
  if (!path.starts_with(*c.FWalkRoot)) return false;
  for (std::size_t at = c.FWalkRoot->size(); at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (IsDotSegment(path.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

void RequestListing(TCrawlSession& s, const TServer& server, TPassPlace& place, std::string target) {
  TCrawlContext& c = s.FContext;
  // The source's own redirects may lead anywhere on its origin; the folder where they end is
  // the one the whole walk stays in.
  const bool isSource = !c.FWalkRoot;
  if (!isSource && !IsInTheWalk(c, target)) {
    place.FLog.Log("!! " + target + " - outside " + *c.FWalkRoot);
    ++s.FProgress.FTargetsRefused;
    return;
  }
  std::vector<std::string> chain{target};
  for (int followed = 0;; ++followed) {
    std::string page;
    const auto redirect = FetchListing(s, server, place, target, page);
    if (!redirect) {
      if (isSource) c.FWalkRoot = std::string(UrlFolderOf(target));
      auto targets = ReadListingPage(page, c.FOrigin, target, c.FTag);
      ClaimFileNames(c, targets);
      MoveTargets(std::move(targets), place.FFound);
      ++s.FProgress.FPagesListed;
      return;
    }
    std::string next = RedirectTarget(c, *redirect, target, followed);
    if (!isSource && !IsInTheWalk(c, next)) {
      // Followed, it would walk the server's other folders as if they were the source's.
      place.FLog.Log("!! " + target + " - redirected to " + next + ", outside " + *c.FWalkRoot);
      ++s.FProgress.FTargetsRefused;
      return;
    }
    // Back along its own chain it is followed, so a loop still ends with its status line;
    // a listing read anywhere else in this crawl is not read again.
    if (std::find(chain.begin(), chain.end(), next) == chain.end()) {
      if (!MarkListingRead(c, next)) return;
      chain.push_back(next);
    }
    target = std::move(next);
  }
}

// Downloads a changed file; the connection is given back once the body is in.
void DownloadChangedFile(TCrawlSession& s, const TServer& server, TPassPlace& place, const std::string& target,
                         const TFileEntry& file) {
  TCrawlContext& c = s.FContext;
  const TBorrowedConnection connection(place.FConnections);
  RequestAndWait(s, [&] { OpenAndRequestPage(connection.Get(), server, place.FLog, target); });
  place.HeadRead();
  TResponseBodySource response(connection.Get());
  TDecodingBodySource body(response, connection.Get().FResponse.ContentCoding());
  DownloadFile(body, file, c.FPreparedFolders, c.FStores, s.FProgress.FBytesWritten);
}

void RequestFile(TCrawlSession& s, const TServer& server, TPassPlace& place, const std::string& target,
                 const TFileEntry& file) {
  DownloadChangedFile(s, server, place, target, file);
  s.FContext.FRevisions.Record(file);
  ++s.FProgress.FFilesFetched;
}

// After the file's download answered 404: true when its log page marks the listed revision as
// its removal, so the file is not on the listing's branch or tag. A log page that cannot be
// had says nothing: the 404 stands.
bool RemovedOnItsBranch(const TServer& server, TPassPlace& place, const TListedTarget& target) {
  std::string page;
  try {
    const TBorrowedConnection connection(place.FConnections);
    OpenAndRequestPage(connection.Get(), server, place.FLog, target.FLogTarget);
    place.HeadRead();
    page = ReadListingBody(connection.Get());
  } catch (const ECrawlError&) {
    return false;
  }
  return LogMarksRevisionRemoved(page, target.FRevision);
}

// Downloads a changed file; a file removed on the listing's branch or tag (its download
// answers 404, its log page says so) is not mirrored and fails nothing.
void FetchFile(TCrawlSession& s, const TServer& server, TPassPlace& place, const TListedTarget& target,
               const TFileEntry& file) {
  try {
    RequestFile(s, server, place, target.FTarget, file);
  } catch (const ECrawlError& e) {
    if (target.FLogTarget.empty() || StatusCodeOf(e.Message()) != 404 || !RemovedOnItsBranch(server, place, target))
      throw;
    place.FLog.Log("-- " + target.FTarget + " - removed on this branch or tag, not mirrored");
  }
}

// A file downloaded earlier in this crawl is current though its store line may still wait.
// What its folder holds may have been found ahead.
TFileState FileStateInThisCrawl(TCrawlContext& c, const TFileEntry& file, const TFoundAhead& ahead) {
  if (c.FRevisions.Holds(file.FLocalFile, file.FRevision)) return TFileState::Current;
  if (!ahead.FCheck) return CheckFileEntry(file, c.FFolderEntries, c.FStores);
  return CheckFileEntryOfKind(file, ahead.FCheck->FKind, c.FStores, ahead.FInStore);
}

void RunFilePass(TCrawlSession& s, const TServer& server, TPassPlace& place, const TListedTarget& target,
                 TFoundAhead ahead) {
  TCrawlContext& c = s.FContext;
  if (ahead.FCheck && !ahead.FCheck->FPrepared) ahead = {};
  const std::optional<TFileEntry> prepared =
      ahead.FCheck ? std::nullopt : PrepareFileEntry(c.FSourceRoot, target.FMirrorPath, target.FRevision);
  const std::optional<TFileEntry>& file = ahead.FCheck ? ahead.FCheck->FEntry : prepared;
  if (!file) {
    // Refused: it would write outside the mirror, or over a store or a temporary file.
    place.FLog.Log("!! " + target.FTarget);
    ++s.FProgress.FTargetsRefused;
    return;
  }
  if (const auto first = c.FNameClaims.Claim(*file, target.FMirrorPath, target.FTarget)) {
    // Two listed names, one file on disk: the file is the first one's.
    ForgetRevisionOfSecondName(*file, *first, c.FRevisions.Holds(file->FLocalFile, first->FRevision), c.FStores);
    place.FLog.Log("!! " + target.FTarget + " - the same file on disk as " + first->FTarget);
    ++s.FProgress.FTargetsRefused;
    return;
  }
  TFileState state = FileStateInThisCrawl(c, *file, ahead);
  // A mirror made before may hold the bytes of this file's other name under this one (its
  // listing has seen to that already, but not for a source that is a file).
  if (state == TFileState::Current && ForgetRevisionsOfTwinNames(*file, c.FStores)) state = TFileState::Fetch;
  switch (state) {
    case TFileState::Refused:
      // A folder stands where the file would go: nothing inside it is touched.
      place.FLog.Log("!! " + target.FTarget);
      ++s.FProgress.FTargetsRefused;
      return;
    case TFileState::Current:
      place.FLog.Log("-- " + file->FLocalFile);
      ++s.FProgress.FFilesCurrent;
      return;
    case TFileState::Fetch:
      return FetchFile(s, server, place, target, *file);
  }
}

void RunPass(TCrawlSession& s, const TServer& server, TPassPlace& place, const TListedTarget& target,
             const TFoundAhead& ahead) {
  try {
    if (target.FKind == TTargetKind::Listing) {
      if (MarkListingRead(s.FContext, target.FTarget)) RequestListing(s, server, place, target.FTarget);
      return;
    }
    RunFilePass(s, server, place, target, ahead);
  } catch (const ECrawlError& e) {
    if (!e.Hint().empty()) throw;
    throw Explained(s.FContext, e, target.FKind);
  }
}

// With keep-going, a target that fails gets its own "!! " line with the message and is
// skipped: a file keeps its old copy and revision, a listing skips its folder (what it had
// found is dropped). A failure that would hit every later target still ends the crawl.
void RunPassKeepingGoing(TCrawlSession& s, const TServer& server, TPassPlace& place, const TListedTarget& target,
                         const TFoundAhead& ahead = {}) {
  TCrawlContext& c = s.FContext;
  const std::size_t found = place.FFound.size();
  try {
    RunPass(s, server, place, target, ahead);
  } catch (const ECrawlError& e) {
    if (!c.FKeepGoing || EndsTheCrawlEvenKeepingGoing(e.Message(), e.SystemError())) throw;
    place.FFound.erase(place.FFound.begin() + static_cast<std::ptrdiff_t>(found), place.FFound.end());
    std::vector<std::string> lines = {"!! " + target.FTarget + " - " + e.Message()};
    // Its explanation, indented under it, as the failure box shows it under the message.
    if (!e.Hint().empty()) lines.push_back("   " + e.Hint());
    place.LogLines(lines);
    ++s.FProgress.FFilesFailed;
  }
}

// Closes a connection kept open between targets once the crawl is over.
struct TCloseAtTheEnd {
  TConnection& FConnection;
  ~TCloseAtTheEnd() { CloseConnection(FConnection); }
};

// The files the crawl has downloaded or failed so far: a store changes only with a download.
std::uint64_t FilesTried(const TCrawlProgress& progress) {
  return progress.FFilesFetched.load() + progress.FFilesFailed.load();
}

// Where the run of file targets at the top of the stack begins: a file pass pushes nothing,
// so they are taken one after the other, from the top down.
std::size_t FileRunStart(const std::vector<TListedTarget>& pending) {
  std::size_t from = pending.size();
  while (from > 0 && pending[from - 1].FKind == TTargetKind::File) --from;
  return from;
}

// The checks ahead of the file run that begins at the top of the stack, when it is long
// enough; `ahead` is kept while it covers the top. `shortRun` remembers where a run too short
// for them begins (KNoShortRun: none), so that its files do not look for their run again.
constexpr std::size_t KNoShortRun = SIZE_MAX;
void CheckRunAhead(TCrawlSession& s, std::optional<TFileChecksAhead>& ahead, std::size_t& shortRun) {
  TCrawlContext& c = s.FContext;
  const std::size_t top = c.FPending.size() - 1;
  if (ahead && ahead->Covers(top)) return;
  ahead.reset();
  if (top >= shortRun) return;
  // Below the run the stack may grow again, with targets no run has seen.
  shortRun = KNoShortRun;
  if (c.FPending[top].FKind != TTargetKind::File) return;
  const std::size_t from = FileRunStart(c.FPending);
  if (c.FPending.size() - from < TFileChecksAhead::KRunAtLeast) {
    shortRun = from;
    return;
  }
  ahead.emplace(c.FSourceRoot, c.FPending, from, c.FPending.size(), c.FFolderEntries, c.FStores,
                FilesTried(s.FProgress));
}

// One target after the other on the context's own connection.
void RunPassesOneByOne(TCrawlSession& s, const TServer& server) {
  TCrawlContext& c = s.FContext;
  const TCloseAtTheEnd closing{c.FConnection};
  TWindowLogSink log(s.FWindow);
  TOneConnection connection(c.FConnection);
  TPassPlace place{connection, log, c.FPending, {}, {}};
  // Ended before the stack is touched by anything but this loop.
  std::optional<TFileChecksAhead> ahead;
  std::size_t shortRun = KNoShortRun;
  while (!c.FPending.empty() && s.FState.load() < csStopRequested) {
    CheckRunAhead(s, ahead, shortRun);
    const std::size_t top = c.FPending.size() - 1;
    const TFoundAhead checked = ahead && ahead->Covers(top) ? ahead->At(top, FilesTried(s.FProgress)) : TFoundAhead{};
    const TListedTarget target = std::move(c.FPending.back());
    c.FPending.pop_back();
    RunPassKeepingGoing(s, server, place, target, checked);
  }
}

// The passes of one crawl, from the name lookup to the empty stack or the stop.
void RunPasses(TCrawlSession& session) {
  TCrawlContext& c = session.FContext;
  TStoreDurableRevisions revisions{c.FRevisions};
  const TSourceAddress source = ParseSourceAddress(c.FSourceText);
  c.FHost = source.FHost;
  c.FPath = source.FPath;
  c.FOrigin = OriginOf(source);
  const TFolderLock mirrorLock = LockMirrorRoot(c.FMirrorRoot);
  const TServer server = ResolveServer(source, c.FTransport, c.FAbort);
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
  c.FPending.push_back(std::move(first));
  if (c.FConnections <= 1) return RunPassesOneByOne(session, server);
  RunParallelPasses(session, c.FConnections, [&](TPassPlace& place, const TListedTarget& target) {
    RunPassKeepingGoing(session, server, place, target);
  });
}

// How the crawl ended, recorded before the end steps, which the front ends take as the end.
void RunPassesAndRecordTheEnd(TCrawlSession& session) {
  try {
    RunPasses(session);
  } catch (const ECrawlAborted&) {
    session.FProgress.Finish(coStopped);
    throw;
  } catch (const ECrawlError& e) {
    session.FProgress.Finish(coFailed);
    // The name lookup comes before any pass, so its failure has no explanation yet.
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
  TEndSteps end(session);
  RunPassesAndRecordTheEnd(session);
}
