// The listing pages of the FreeBSD-CVSweb family, as a pure function on bytes: the folders
// and files a page lists.
#pragma once

#include <string_view>
#include <vector>

#include "crawl/listing/link_resolve.h"
#include "crawl/listing/listed_target.h"

// The targets of one listing page, in row order: each sub-folder of a `class="dir"` row
// (never the parent, never `Attic/`), and each file of a `class="file"` row whose revision
// link stays in this folder, fetched as SCRIPT/~checkout~/PATH?rev=REV and mirrored under the
// listing's own path. Both keep the parameters of the row's link that choose a repository or
// branch (a folder as written, a download after its revision, each after a "&"); a row whose
// link chooses another than the page's own is left out. A branch's listing that has an Attic
// gives one target instead, itself asked to show the Attic (its Attic row's own link): asked
// so, its Attic rows are the files the branch has there, fetched from SCRIPT/~checkout~/
// PATH/Attic/NAME and mirrored beside the others, and its folders are asked so too. The page was fetched as pageTarget from origin. Raises a crawl error (in
// English) when the page holds no directory table, or when its path links do not lead to a
// script above the listing.
std::vector<TListedTarget> ReadListingRows(std::string_view page, const TLinkOrigin& origin,
                                             std::string_view pageTarget);
