// A listing, as the crawl handles it: read once per crawl, its redirects followed while they
// stay in the walk's folder, its targets handed on in page order.
#pragma once

#include <string>

#include "crawl/target_context.h"

// Records the listing's request target as read in this crawl; false when it was already. A
// page that links to itself (an empty link, or one cut at the end of its line) would
// otherwise be asked for without end. Any thread of the crawl.
bool MarkListingRead(TCrawlContext& c, const std::string& target);

// Requests the listing at `target` (marked read by the caller) and puts the targets its page
// names into t.FFound, their names beyond ASCII claimed. The source's own listing sets the
// walk's folder (FWalkRoot) where its redirects end; any other listing outside that folder,
// or redirected out of it, is logged "!! " and counted as refused. Raises the failure of a
// request, or a redirect's status line when it may not be followed.
void VisitListing(const TTargetContext& t, std::string target);
