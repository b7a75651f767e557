#include "crawl/crawl_loop.h"

#include "crawl/listing_parser.h"
#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/request.h"
#include "http/resolve.h"
#include "mirror/file_entry.h"
#include "mirror/revision_store.h"
#include "platform/profile.h"

namespace {

// The end steps of every crawl, whichever way it ends.
class TEndSteps {
public:
  explicit TEndSteps(TCrawlSession& session) : FSession(session) {}
  ~TEndSteps() {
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

// Before the crawl counts as ended, every file it downloaded is durable and in its store.
struct TStoreDurableRevisions {
  TDurableRevisions& FRevisions;
  ~TStoreDurableRevisions() { FRevisions.Finish(); }
};

void RequestTarget(TCrawlSession& s, const sockaddr_in& server, const std::string& target,
                   const std::optional<TFileEntry>& file) {
  TCrawlContext& c = s.FContext;
  TConnectionGuard connection(c);
  OpenConnection(c, server);
  RequestPage(c, s.FWindow, target);
  if (!file) {
    ParseListing(c, target);
    ++s.FProgress.FPagesListed;
    return;
  }
  DownloadFile(c, file->FLocalFile, s.FProgress);
  c.FRevisions.Record(file->FLocalFile, file->FRevision);
  ++s.FProgress.FFilesFetched;
}

void RunPass(TCrawlSession& s, const sockaddr_in& server, const std::string& target) {
  TCrawlContext& c = s.FContext;
  if (target.find('?') == std::string::npos) return RequestTarget(s, server, target, std::nullopt);
  const auto file = PrepareFileEntry(c.FMirrorRoot, target);
  if (!file) {
    // Refused: it would write outside the mirror or over a store.
    PostLog(c, s.FWindow, "!! " + target);
    return;
  }
  if (IsCurrent(file->FLocalFile, file->FRevision) || c.FRevisions.Holds(file->FLocalFile, file->FRevision)) {
    PostLog(c, s.FWindow, "-- " + file->FLocalFile);
    ++s.FProgress.FFilesCurrent;
    return;
  }
  RequestTarget(s, server, target, file);
}

}  // namespace

void RunCrawl(TCrawlSession& session) {
  TEndSteps end(session);
  TCrawlContext& c = session.FContext;
  TStoreDurableRevisions revisions{c.FRevisions};
  const sockaddr_in server = ServerAddress(ResolveHost(c.FHost, c.FAbort));
  c.FPending.clear();
  c.FSweptFolders.clear();
  RevalidateProfileCache();
  c.FPending.push_back(c.FPath);
  while (!c.FPending.empty() && session.FState.load() < csStopRequested) {
    const std::string target = std::move(c.FPending.back());
    c.FPending.pop_back();
    RunPass(session, server, target);
  }
}
