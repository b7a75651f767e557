// A file target's place in the mirror, worked out on a thread that reads a piece of a page
// while the page's other pieces are read, so that its pass need not.
#pragma once

#include <optional>
#include <string>

#include "crawl/listed_target.h"
#include "mirror/file_entry.h"

struct TPreparedFile {
  std::optional<TFileEntry> FEntry;  // empty when the path is refused
};

// Works out the place of a file target under `mirrorRoot` as PrepareFileEntry does and keeps
// it in the target; leaves a listing, or a path whose escapes are bad (its pass then fails
// in its turn), without one. Never fails but for memory.
void PrepareFileAhead(const std::string& mirrorRoot, TListedTarget& target);
