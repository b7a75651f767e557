// Serve mode: the answer of the sample site to one request target.
#pragma once

#include <string_view>

#include "response.h"
#include "site.h"

namespace pelmor_sample {

// Routes a raw request target (bytes between "GET " and " HTTP/"):
//   /cgi-bin/viewcvs.cgi/[dir/]            listing of dir (any query ignored)
//   /cgi-bin/viewcvs.cgi/dir/name?rev=R... the file's bytes if R is its revision, else 404
//   /cgi-bin/viewcvs.cgi/dir/name          a small log page (also when rev= is empty)
//   /cgi-bin/viewcvs.cgi/dir               301 to the same with a final slash
//   anything else                          404
// The path is percent-decoded before it is looked up. As with the recorded
// Apache, a raw space or control byte in the target, or a "%" not followed by
// two hex digits, gets a 400 (a raw byte >= 0x80 is accepted).
Response HandleSiteRequest(const Site& site, std::string_view target);

}  // namespace pelmor_sample
