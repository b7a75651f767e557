#include "crawl/file_visit.h"

#include "crawl/branch_removal.h"
#include "crawl/decoding_body_source.h"
#include "crawl/listing_download.h"
#include "crawl/response_body_source.h"
#include "http/request.h"
#include "http/response_head.h"
#include "mirror/download.h"
#include "platform/crawl_error.h"

namespace {

// Requests the file and writes its body into the mirror; the connection is given back once
// the body is in, and the revision goes to the store once the file is durable.
void Download(const TTargetContext& t, const std::string& target, const TFileEntry& file) {
  TCrawlContext& c = t.Crawl();
  TRequestTries tries(t.FSession, t.FPace, t.FLog, target);
  tries.Run([&] {
    const TBorrowedConnection connection(t.FConnections);
    try {
      const TNetworkWait wait(t.Progress());
      OpenAndRequestPage(connection.Get(), t.FServer, t.FLog, target);
    } catch (const ECrawlError& e) {
      tries.ReadRetryAfter(connection.Get(), e);
      throw;
    }
    t.FLog.HeadRead();
    TResponseBodySource response(connection.Get());
    TDecodingBodySource body(response, connection.Get().Response().ContentCoding());
    DownloadFile(body, file, c.FPreparedFolders, c.FStores, t.Progress().FBytesWritten);
  });
  c.FRevisions.Record(file);
  ++t.Progress().FFilesFetched;
}

// After the file's download answered 404: true when its log page marks the listed revision as
// its removal, so the file is not on the listing's branch or tag. A log page that cannot be
// had says nothing: the 404 stands.
bool RemovedOnItsBranch(const TTargetContext& t, const TListedTarget& target) {
  std::string page;
  try {
    t.FPace.BeforeRequest(t.FSession);
    const TBorrowedConnection connection(t.FConnections);
    OpenAndRequestPage(connection.Get(), t.FServer, t.FLog, target.FLogTarget);
    t.FLog.HeadRead();
    page = ReadListingBody(connection.Get());
  } catch (const ECrawlError&) {
    return false;
  }
  return LogMarksRevisionRemoved(page, target.FRevision);
}

void DownloadUnlessRemovedOnItsBranch(const TTargetContext& t, const TListedTarget& target, const TFileEntry& file) {
  try {
    Download(t, target.FTarget, file);
  } catch (const ECrawlError& e) {
    if (target.FLogTarget.empty() || StatusCodeOf(e.Message()) != 404 || !RemovedOnItsBranch(t, target)) throw;
    t.FLog.Log("-- " + target.FTarget + " - removed on this branch or tag, not mirrored");
  }
}

}  // namespace

const TFileEntry* TLookupAtTurn::EntryOf(const TListedTarget& target) {
  FEntry = PrepareFileEntry(FSourceRoot, target.FMirrorPath, target.FRevision);
  return FEntry ? &*FEntry : nullptr;
}

void VisitFile(const TTargetContext& t, const TListedTarget& target, IFileLookup& lookup) {
  TCrawlContext& c = t.Crawl();
  const TFileEntry* file = lookup.EntryOf(target);
  // Refused: it would write outside the mirror, or over a store or a temporary file.
  if (!file) return t.Refuse("!! " + target.FTarget);
  if (const auto first = c.FNameClaims.Claim(*file, target.FMirrorPath, target.FTarget)) {
    // Two listed names, one file on disk: the file is the first one's.
    ForgetRevisionOfSecondName(*file, *first, c.FRevisions.Holds(file->FLocalFile, first->FRevision), c.FStores);
    return t.Refuse("!! " + target.FTarget + " - the same file on disk as " + first->FTarget);
  }
  // A file downloaded earlier in this crawl is current though its store line may still wait.
  TFileState state =
      c.FRevisions.Holds(file->FLocalFile, file->FRevision) ? TFileState::Current : lookup.StateOf(*file);
  // A mirror made before may hold the bytes of this file's other name under this one (its
  // listing has seen to that already, but not for a source that is a file).
  if (state == TFileState::Current && ForgetRevisionsOfTwinNames(*file, c.FStores)) state = TFileState::Fetch;
  switch (state) {
    case TFileState::Refused:
      // A folder stands where the file would go: nothing inside it is touched.
      return t.Refuse("!! " + target.FTarget);
    case TFileState::Current:
      t.FLog.Log("-- " + file->FLocalFile);
      ++t.Progress().FFilesCurrent;
      return;
    case TFileState::Fetch:
      return DownloadUnlessRemovedOnItsBranch(t, target, *file);
  }
}
