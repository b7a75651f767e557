// What a listing reader says of each link it keeps: a listing to walk or a file to mirror,
// where it is fetched from and where it goes in the mirror.
#pragma once

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The folder where a CVS repository keeps the files removed from its trunk: every viewer
// lists it, no checkout has it, so a reader never gives it as a listing.
inline constexpr std::string_view KAtticName = "Attic";

enum class TTargetKind { Listing, File };

struct TListedTarget {
  TTargetKind FKind = TTargetKind::Listing;
  // The request target sent after "GET ": a path from "/" with an optional query.
  std::string FTarget;
  // Files only: the URL path (before any query, still percent-encoded) that places the file
  // in the mirror, and the listed revision as the link wrote it (raw bytes, may be empty).
  // For most viewers the path is FTarget's own; a viewer that serves the bytes from another
  // script path keeps the listing's path here.
  std::string FMirrorPath;
  std::string FRevision;
  // Files only: the file's log page, asked when its download answers 404 to tell a file
  // removed on the listing's branch from a failure; empty when its viewer needs none.
  std::string FLogTarget;
};

// Puts a page's targets after those in `found`, in order: taken whole when `found` is empty,
// else moved at once, so a page of thousands of rows is not copied row by row into memory
// that grows in steps. Never fails but for memory.
inline void MoveTargets(std::vector<TListedTarget> targets, std::vector<TListedTarget>& found) {
  if (found.empty()) {
    found = std::move(targets);
    return;
  }
  found.insert(found.end(), std::make_move_iterator(targets.begin()), std::make_move_iterator(targets.end()));
}
