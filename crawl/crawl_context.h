// The state one crawl works on. The front end owns one for its whole life; one worker at a
// time uses it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "crawl/link_resolve.h"
#include "crawl/listed_target.h"
#include "http/connection.h"
#include "http/resolve.h"
#include "mirror/durable_revisions.h"
#include "mirror/file_entry.h"
#include "platform/abort_signal.h"

struct TCrawlContext {
  TAbortSignal FAbort;                  // raised to give up the target in progress
  TConnection FConnection{FAbort};      // the connection of the current target
  std::string FSourceText;              // as the user gave it; read at the start of the crawl
  TTransportOptions FTransport;         // the trust anchor file, the Host line for plain http
  std::string FHost;                    // split from the source text
  std::string FPath;
  TLinkOrigin FOrigin;                  // the source's scheme, host and port, as links name them
  std::vector<TListedTarget> FPending;  // the pending stack: pushed and popped at the back
  std::string FLogText;                 // the log line being handed to the window
  std::string FMirrorRoot;              // without its trailing separator
  TPreparedFolders FPreparedFolders;    // made and cleared of stale temporary files in this crawl
  TDurableRevisions FRevisions;         // downloaded, stored once durable
  bool FKeepGoing = false;              // a failed file or listing is logged and skipped
  std::unordered_set<std::string> FVisitedListings;  // listings read in this crawl
};
