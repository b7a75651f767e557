// Choosing how to read a listing page from what the page says of its viewer, and reading it:
// pure functions on a page's bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crawl/link_resolve.h"
#include "crawl/listed_target.h"

// The ways of reading a listing. Lines: the line patterns of the first viewer release, also
// used for every page that names no viewer we know. Links: the entries' hrefs. Rows: the
// folder and file rows of the FreeBSD-CVSweb family's directory table.
enum class TListingReader { Lines, Links, Rows };

// The reader for a page: Links when it names a viewer release known to link its entries
// with plain hrefs (a "generator" meta element or its "Powered by" link), Rows when its
// "generator" names any release of FreeBSD-CVSweb, Lines otherwise.
TListingReader ReaderOfPage(std::string_view page);

// A target as the line patterns give it: a file when it holds a "?", placed by its path
// before the "?" with the value of its first "rev=" as the revision; a listing otherwise.
TListedTarget TargetFromText(std::string target);

// The targets of a listing page fetched as pageTarget from origin, read the way the page
// calls for. Raises the crawl error of a FreeBSD-CVSweb page that is not a listing.
std::vector<TListedTarget> ReadListingPage(std::string_view page, const TLinkOrigin& origin,
                                           std::string_view pageTarget);
