// Choosing how to read a listing page from what the page says of its viewer, and reading it:
// pure functions on a page's bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crawl/listing/link_resolve.h"
#include "crawl/listing/listed_target.h"

// The ways of reading a listing. Lines: the line patterns of the first viewer release, also
// used for every page that names no viewer we know. Links: the entries' hrefs. Rows: the
// folder and file rows of the FreeBSD-CVSweb family's directory table.
enum class TListingReader { Lines, Links, Rows };

// What a page says of the viewer that wrote it.
struct TPageViewer {
  TListingReader FReader = TListingReader::Lines;
  std::string_view FName;          // as messages name it ("ViewVC"); empty for a viewer we do not know
  std::string_view FTagParameter;  // what asks it for a branch or tag ("pathrev"); empty likewise
};

// The viewer a page names, and so its reader: Links when it names a release known to link its
// entries with plain hrefs (a "generator" meta element or its "Powered by" link), Rows when
// its "generator" names any release of FreeBSD-CVSweb, Lines otherwise. Never fails.
TPageViewer ViewerOfPage(std::string_view page);

// The first target of a crawl, from the source's path: a listing when it has no query, or a
// query without a "rev" or "revision" parameter, reduced to the parameters that choose a
// repository or branch ("?sortby=date&root=mod" is "?root=mod"); otherwise as TargetFromText
// takes it.
TListedTarget SourceTargetOf(std::string source);

// The targets of a listing page fetched as pageTarget from origin, read the way the page
// calls for. With a `tag`, a page not yet asked for that branch or tag by its viewer's own
// parameter gives one target: itself, asked so. Raises the crawl error of a FreeBSD-CVSweb
// page that is not a listing, of a ViewVC or ViewCVS 0.9 file's page (asked without a final
// "/", it links to nothing below it), and with a tag, of a page that names no viewer we know.
std::vector<TListedTarget> ReadListingPage(std::string_view page, const TLinkOrigin& origin,
                                           std::string_view pageTarget, std::string_view tag = {});
