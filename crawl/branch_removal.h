// Telling a file removed on a branch or tag from a download that answered 404, as a pure
// function on bytes. A FreeBSD-CVSweb listing of a branch shows a file removed on it as an ordinary
// row with its dead revision, whose download answers 404 like a missing file would; only the
// file's log page says which it is.
#pragma once

#include <string_view>

// True when the log page of a FreeBSD-CVSweb file marks `revision` as its removal: the
// revision's entry (from its `<a name="revREV">` anchor to the next `<hr`) says "FILE
// REMOVED". False for a live revision, a revision the page does not show, or another page.
bool LogMarksRevisionRemoved(std::string_view logPage, std::string_view revision);
