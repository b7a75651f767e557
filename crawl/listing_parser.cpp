#include "crawl/listing_parser.h"

#include "crawl/listing_reader.h"
#include "http/line_reader.h"

std::string ReadListingBody(TConnection& connection) {
  std::string page;
  std::string line = ReadUntil(connection, "\n");
  while (!connection.FEndOfData) {
    page.append(line).append("\n");
    line = ReadUntil(connection, "\n");
  }
  return page;
}

void ParseListing(TCrawlContext& context, const std::string& base) {
  const std::string page = ReadListingBody(context.FConnection);
  for (auto& target : ReadListingPage(page, context.FOrigin, base))
    context.FPending.push_back(std::move(target));
}
