#include "crawl/crawl_loop.h"

#include "crawl/listing_parser.h"
#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/request.h"
#include "http/resolve.h"
#include "http/source_address.h"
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

void RequestTarget(TCrawlSession& s, const TServer& server, const std::string& target,
                   const std::optional<TFileEntry>& file) {
  TCrawlContext& c = s.FContext;
  TConnectionGuard connection(c.FConnection);
  OpenConnection(c.FConnection, server);
  TWindowLogSink log(c, s.FWindow);
  RequestPage(c.FConnection, log, target);
  if (!file) {
    ParseListing(c, target);
    ++s.FProgress.FPagesListed;
    return;
  }
  DownloadFile(c.FConnection, file->FLocalFile, c.FPreparedFolders, s.FProgress.FBytesWritten);
  StoreRevision(file->FLocalFile, file->FStoreKey, file->FRevision);
  ++s.FProgress.FFilesFetched;
}

void RunPass(TCrawlSession& s, const TServer& server, const std::string& target) {
  TCrawlContext& c = s.FContext;
  if (target.find('?') == std::string::npos) return RequestTarget(s, server, target, std::nullopt);
  const auto file = PrepareFileEntry(c.FMirrorRoot, target);
  if (!file) {
    // Refused: it would write outside the mirror, or over a store or a temporary file.
    PostLog(c, s.FWindow, "!! " + target);
    return;
  }
  switch (CheckFileEntry(*file)) {
    case TFileState::Refused:
      // A folder stands where the file would go: nothing inside it is touched.
      PostLog(c, s.FWindow, "!! " + target);
      return;
    case TFileState::Current:
      PostLog(c, s.FWindow, "-- " + file->FLocalFile);
      ++s.FProgress.FFilesCurrent;
      return;
    case TFileState::Fetch:
      return RequestTarget(s, server, target, file);
  }
}

}  // namespace

void RunCrawl(TCrawlSession& session) {
  TEndSteps end(session);
  TCrawlContext& c = session.FContext;
  const TSourceAddress source = ParseSourceAddress(c.FSourceText);
  c.FHost = source.FHost;
  c.FPath = source.FPath;
  const TServer server = ResolveServer(source, c.FTransport, c.FAbort);
  c.FPending.clear();
  c.FPreparedFolders.clear();
  RevalidateProfileCache();
  c.FPending.push_back(c.FPath);
  while (!c.FPending.empty() && session.FState.load() < csStopRequested) {
    const std::string target = std::move(c.FPending.back());
    c.FPending.pop_back();
    RunPass(session, server, target);
  }
}
