// The state one crawl works on. The front end owns one for its whole life; one worker at a
// time uses it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "crawl/crawl_state.h"
#include "crawl/listing/link_resolve.h"
#include "crawl/listing/listed_target.h"
#include "crawl/window_calls.h"
#include "http/connection.h"
#include "http/resolve.h"
#include "mirror/download.h"
#include "mirror/durable_revisions.h"
#include "mirror/folder_entries.h"
#include "mirror/name_claims.h"
#include "mirror/revision_store.h"
#include "platform/abort_signal.h"

struct TCrawlContext {
  TAbortSignal FAbort;                  // raised to give up the target in progress
  TConnection FConnection{FAbort};      // the connection of the current target
  std::string FSourceText;              // as the user gave it; read at the start of the crawl
  TTransportOptions FTransport;         // the trust anchor file, the Host line, the login
  std::shared_ptr<const TServerLogin> FServerLogin;  // this crawl's server's, once it is known
  std::string FHost;                    // split from the source text
  std::string FPath;
  TLinkOrigin FOrigin;                  // the source's scheme, host and port, as links name them
  std::string FProxyShown;              // the proxy of this crawl, as shown (no password); empty: none
  std::vector<TListedTarget> FPending;  // the pending stack: pushed and popped at the back
  std::string FMirrorRoot;              // without its trailing separator
  std::string FTag;                     // the branch or tag to mirror; empty: what the source lists
  std::string FSourceRoot;              // where this crawl's URL paths go: FMirrorRoot or a folder in it
  TPreparedFolders FPreparedFolders;    // made and cleared of stale temporary files in this crawl
  TRevisionStores FStores;              // the mirror's stores as this crawl read and wrote them
  TFolderEntries FFolderEntries{FStores};  // the mirror's folders as this crawl found them
  TDurableRevisions FRevisions{FStores};   // downloaded, stored once durable
  TNameClaims FNameClaims;              // which listed name has each file beyond ASCII
  int FConnections = 1;                 // targets in flight at once; 1 takes them one by one
  bool FKeepGoing = false;              // a failed file or listing is logged and skipped
  int FRetries = 0;                     // tries more of a request whose failure may pass
  std::chrono::milliseconds FWait{0};   // the pause between the requests of one connection
  double FRetryWaitScale = 1.0;         // the waits before tries again, scaled (tests shorten them)
  std::unordered_set<std::string> FVisitedListings;  // listings read in this crawl
  std::mutex FVisitedLock;              // guards FVisitedListings: several connections mark it
  // The URL folder every listing's redirect must stay in: where the source's own redirects
  // ended. Set by the source's listing, before any other target is taken.
  std::optional<std::string> FWalkRoot;
};

// What one crawl works with; the front end's crawl control owns all of it.
struct TCrawlSession {
  TCrawlContext& FContext;
  IWindowCalls& FWindow;
  std::atomic<int>& FState;
  TCrawlProgress& FProgress;
};
