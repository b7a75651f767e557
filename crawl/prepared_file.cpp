#include "crawl/prepared_file.h"

#include "platform/crawl_error.h"

void PrepareFileAhead(const std::string& mirrorRoot, TListedTarget& target) {
  if (target.FKind != TTargetKind::File) return;
  try {
    target.FPrepared = std::make_shared<const TPreparedFile>(
        TPreparedFile{PrepareFileEntry(mirrorRoot, target.FMirrorPath, target.FRevision)});
  } catch (const ECrawlError&) {
    // Its failure belongs to its own pass, in the order of the passes.
  }
}
