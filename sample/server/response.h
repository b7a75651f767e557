// HTTP answers as the recorded Apache + ViewCVS sends them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor_sample {

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Date/Server/Connection
  std::string body;
};

// The raw bytes: "HTTP/1.1 <status> <reason>" CR LF, `Date` (when with_date),
// `Server`, the response's headers, `Connection: close`, blank line, body.
std::string Serialize(const Response& response, bool with_date);

// "OK", "Moved" (the recorded 301 says so), "Not Found", ...
std::string_view ReasonPhrase(int status);

// Content type of a file revision, by its name (and, for a name with no known
// extension, by whether its bytes look binary): text/x-csrc for .c,
// text/x-chdr for .h, application/octet-stream for binary files, text/plain
// for .txt, README, Makefile and other text.
std::string ContentTypeFor(std::string_view name, std::string_view bytes);

// A listing or log page: 200, text/html, `Vary: Accept-Encoding`, no Content-Length.
Response HtmlPage(std::string body);
// A file revision: its bytes, its content type; a Content-Length for text/plain only.
Response FileRevision(std::string_view name, std::string bytes);
// 404 with NotFoundBody().
Response NotFound();
// 400 with BadRequestBody().
Response BadRequest();
// 301 to `location` with MovedBody().
Response Moved(std::string location);

}  // namespace pelmor_sample
