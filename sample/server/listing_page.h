// The HTML pages of the sample site, laid out line for line like the pages of
// the recorded ViewCVS 0.8 (see shared/peers/viewcvs-0.8): pure functions of
// their inputs, so the server and the static export give the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "site.h"

namespace pelmor_sample {

// The prefix of every target of the site.
inline constexpr std::string_view kScriptPath = "/cgi-bin/viewcvs.cgi/";

// The listing target of directory `rel` ("" -> "/cgi-bin/viewcvs.cgi/",
// "mod/sub" -> "/cgi-bin/viewcvs.cgi/mod/sub/"), percent-encoded.
std::string DirectoryTarget(std::string_view rel);

// The age text every file row shows (fixed, so pages are reproducible).
inline constexpr std::string_view kAgeText = "9 minutes";

// The listing page body of a directory. Row layout (what a crawler relies on):
//   directory row: `<td><a name="NAME" href="ENC/">` on one line;
//   file row: `<td><a name="NAME"` alone, an empty line, `href="ENC">`, and a
//   few lines later `<a href="ENC?rev=R&content-type=text/vnd.viewcvs-markup">`.
// NAME is raw, ENC percent-encoded (PercentEncode).
std::string RenderListing(const Directory& dir);

// A small "CVS log" page for file `name` of directory `dir_rel`, linking back
// to the listing and to the file's current revision.
std::string RenderLogPage(std::string_view dir_rel, std::string_view name, const FileInfo& info);

// The body of every 404 answer (constant, so a static server can send it too).
std::string NotFoundBody();

// The body of every 400 answer.
std::string BadRequestBody();

// The body of a 301 answer sending the client to `location`, as Apache words it.
std::string MovedBody(std::string_view location);

}  // namespace pelmor_sample
