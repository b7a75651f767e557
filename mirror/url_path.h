// From a request target to where its file goes in the mirror: pure functions on bytes.
#pragma once

#include <string>
#include <string_view>

// Decodes each percent escape once, left to right ("%" and one or two hex digits; a "%"
// that decoding produced stays), then turns "/" into the path separator. Raises a crawl
// error (the number-conversion failure) for a "%" followed by no byte or a non-hex byte.
std::string UrlToLocalPath(std::string_view text);
// True when a decoded path must not be written: a ":" or a zero byte anywhere, or a segment
// (split at "/" and "\", folders as well as the file name) that is "..", the store's own
// name in any letter case, or one of our temporary names.
bool IsRefusedLocalPath(std::string_view decodedPath);
// The revision of a file target: after the first "rev=" of the query up to the next "&"
// (or the end); empty when the query has no "rev=".
std::string RevisionOfTarget(std::string_view target);
// The part of a target before its first "?".
std::string_view PathOfTarget(std::string_view target);
// The part of a target after its first "?"; empty when it has none.
std::string_view QueryOfTarget(std::string_view target);
// The URL folder of a target: its path up to and with its last "/"; empty when it has none.
std::string_view UrlFolderOf(std::string_view target);
// The file-name part of a local file name (after the last "/").
std::string_view FileNamePart(std::string_view localFile);
// The directory part of a local file name, with its trailing "/".
std::string_view DirectoryPart(std::string_view localFile);
