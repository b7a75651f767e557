#include "bench/micro/bench_data.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "http/request.h"
#include "listing_page.h"
#include "tests/support/null_log_sink.h"

std::string MakeLines(std::size_t total, std::size_t lineBytes) {
  std::string text;
  text.reserve(total);
  for (std::size_t i = 0; i < total; ++i) {
    // A varied byte stream, so a search cannot ride on a single repeated character.
    const bool lineEnd = lineBytes != 0 && i % lineBytes == lineBytes - 1;
    text += lineEnd ? '\n' : static_cast<char>('a' + (i * 7) % 26);
  }
  return text;
}

std::string SyntheticFileName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "f%06zu.c", index);
  return name;
}

std::string MakeListingPage(std::size_t rows) {
  pelmor_sample::Directory dir;
  dir.path = "flat";
  for (std::size_t i = 0; i < rows; ++i) {
    pelmor_sample::Entry entry;
    entry.name = SyntheticFileName(i);
    entry.info.revision = "1." + std::to_string(1 + i % 17);
    entry.info.author = "alice";
    dir.files.push_back(std::move(entry));
  }
  return pelmor_sample::RenderListing(dir);
}

std::vector<std::string_view> SplitLines(std::string_view page) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < page.size()) {
    auto end = page.find('\n', start);
    if (end == std::string_view::npos) end = page.size();
    lines.push_back(page.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string WithHead(std::string_view body) { return "HTTP/1.0 200 OK\r\n\r\n" + std::string(body); }

void AttachReader(TConnection& connection, int fd) {
  // The connection closes its socket when it is done with it, on the closing thread, maybe
  // after the feed closed its own end: it gets a descriptor of its own, never the feed's.
  const int own = dup(fd);
  if (own < 0) throw std::system_error(errno, std::generic_category(), "dup");
  connection.Attach(own);
  connection.BeginResponse();
  TNullLogSink log;
  ReadResponseHead(connection, log);
}
