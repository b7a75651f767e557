// Where in the mirror folder one source is mirrored, so that two servers, two repositories
// behind one script, or two branches or tags never share a folder or a revision store. Pure.
#pragma once

#include <string>
#include <string_view>

#include "http/source_address.h"

// The folder (without its trailing "/") under which the source's URL paths are mirrored:
//  - `mirrorRoot` itself for a source that chooses no repository and no branch or tag;
//  - otherwise `mirrorRoot`/HOST (the host as written, in small letters, ":PORT" when the
//    source names one), then a folder "root:NAME" for each repository it chooses ("root=" or
//    "cvsroot="), then "tag:NAME" for its branch or tag (`tag` when not empty, else its
//    "pathrev=" or "only_with_tag=").
// No URL path reaches these folders from the mirror root: a ":" in a mirrored path is refused.
// `sourceTarget` is the crawl's first target, its query already reduced to the choosing
// parameters. Raises a crawl error (in English) for a choice whose value cannot name a folder
// (a "/" or a zero byte in it, or "." or "..").
std::string SourceFolderOf(const std::string& mirrorRoot, const TSourceAddress& source,
                           std::string_view sourceTarget, std::string_view tag);
