#include "crawl/crawl_loop.h"

#include <system_error>

#include "crawl/listing_parser.h"
#include "crawl/post_log.h"
#include "http/connection.h"
#include "http/request.h"
#include "http/resolve.h"
#include "http/source_address.h"
#include "mirror/file_entry.h"
#include "mirror/revision_store.h"
#include "platform/crawl_error.h"
#include "platform/folder_lock.h"
#include "platform/profile.h"

namespace {

constexpr const char* KMsgMirrorBusy = "another crawl is using the mirror folder ";
constexpr const char* KMsgMirrorBusyEnd = "; try again once it has ended";
constexpr const char* KMsgMirrorUnlockable = "cannot lock the mirror folder ";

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

// One crawl per mirror at a time: two crawls writing the same stores would lose each
// other's lines. Held until the crawl's end steps, so the next crawl can start at once.
TFolderLock LockMirrorRoot(const std::string& root) {
  const std::string folder = root.empty() ? "/" : root;
  try {
    return TFolderLock(folder);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::operation_would_block) Fail(KMsgMirrorBusy + folder + KMsgMirrorBusyEnd);
    Fail(KMsgMirrorUnlockable + folder + ": " + e.code().message());
  }
}

// A listing is read once per crawl: a page that links to itself (an empty link, or one cut
// at the end of its line) would otherwise be asked for without end. Keyed on the request
// target; false when this crawl has read it already.
bool IsFirstVisitOfListing(TCrawlContext& c, const std::string& target) {
  return c.FVisitedListings.insert(target).second;
}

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
  if (target.find('?') == std::string::npos) {
    if (IsFirstVisitOfListing(c, target)) RequestTarget(s, server, target, std::nullopt);
    return;
  }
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
  const TFolderLock mirrorLock = LockMirrorRoot(c.FMirrorRoot);
  const TServer server = ResolveServer(source, c.FTransport, c.FAbort);
  c.FPending.clear();
  c.FPreparedFolders.clear();
  c.FVisitedListings.clear();
  RevalidateProfileCache();
  c.FPending.push_back(c.FPath);
  while (!c.FPending.empty() && session.FState.load() < csStopRequested) {
    const std::string target = std::move(c.FPending.back());
    c.FPending.pop_back();
    RunPass(session, server, target);
  }
}
