/*
 * Makes the site's answers in two steps: small builders fill a Response with status, headers and
 * body, and Serialize turns it into the bytes to send. File answers get their type from the name
 * first and from the content only if the name doesn't settle it.
 */
#include "response.h"

#include <ctime>

#include "listing_page.h"

namespace pelmor_sample {

namespace {

std::string HttpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills a local struct, so threads building answers at the same time don't share a
  // buffer.
  gmtime_r(&now, &tm);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return std::string(buf, n);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Looks at the first 8192 bytes only. Control characters other than tab, LF, CR, form feed,
// vertical tab and escape mean binary. Bytes from 0x80 up count as text, so Latin-1 and UTF-8
// files stay text, and so does an empty file.
bool LooksBinary(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 8192);
  for (char ch : head) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B) return true;
  }
  return false;
}

}  // namespace

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved";  // as the recording says it
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

std::string Serialize(const Response& response, bool with_date) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
  out += ReasonPhrase(response.status);
  out += "\r\n";
  if (with_date) out += "Date: " + HttpDate() + "\r\n";
  out += "Server: pelmor-sample-server\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Closing the connection marks the end of the body, which is what lets some answers go without a
  // Content-Length.
  out += "Connection: close\r\n\r\n";
  out += response.body;
  return out;
}

std::string ContentTypeFor(std::string_view name, std::string_view bytes) {
  const std::size_t dot = name.rfind('.');
  // Takes the part after the last dot in lower case: "A.TAR.GZ" gives "gz". A name without a dot
  // gives an empty string, which matches no table entry, so the content decides.
  const std::string ext = dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
  struct Known {
    std::string_view ext, type;
  };
  static constexpr Known kKnown[] = {
      {"c", "text/x-csrc"},
      {"h", "text/x-chdr"},
      {"cc", "text/x-c++src"},
      {"cpp", "text/x-c++src"},
      {"cxx", "text/x-c++src"},
      {"hh", "text/x-c++hdr"},
      {"hpp", "text/x-c++hdr"},
      {"txt", "text/plain"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"xml", "text/xml"},
      {"gif", "image/gif"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"gz", "application/x-gzip"},
      {"tgz", "application/x-gzip"},
      {"bin", "application/octet-stream"},
      {"exe", "application/octet-stream"},
      {"dll", "application/octet-stream"},
      {"o", "application/octet-stream"},
      {"a", "application/octet-stream"},
      {"so", "application/octet-stream"},
  };
  // A known extension wins over the content: a ".txt" file full of zero bytes is still text/plain.
  for (const auto& k : kKnown) {
    if (k.ext == ext) return std::string(k.type);
  }
  return LooksBinary(bytes) ? "application/octet-stream" : "text/plain";
}

Response HtmlPage(std::string body) {
  Response r;
  r.headers = {{"Vary", "Accept-Encoding"}, {"Content-Type", "text/html"}};
  r.body = std::move(body);
  return r;
}

Response FileRevision(std::string_view name, std::string bytes) {
  Response r;
  const std::string type = ContentTypeFor(name, bytes);
  // Type and size must both be read before bytes is moved into the body below. Other types carry
  // no length and end with the connection.
  if (type == "text/plain") r.headers.emplace_back("Content-Length", std::to_string(bytes.size()));
  r.headers.emplace_back("Content-Type", type);
  r.body = std::move(bytes);
  return r;
}

Response NotFound() {
  Response r;
  r.status = 404;
  r.headers = {{"Content-Type", "text/html"}};
  r.body = NotFoundBody();
  return r;
}

Response BadRequest() {
  Response r;
  r.status = 400;
  r.headers = {{"Content-Type", "text/html"}};
  r.body = BadRequestBody();
  return r;
}

Response Moved(std::string location) {
  Response r;
  r.status = 301;
  // The body is made first because the next line moves location away.
  r.body = MovedBody(location);
  r.headers = {{"Location", std::move(location)}};
  return r;
}

}  // namespace pelmor_sample
