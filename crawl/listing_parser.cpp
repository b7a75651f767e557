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
  ParseListing(context.FConnection, context.FOrigin, base, context.FPending);
}

void ParseListing(TConnection& connection, const TLinkOrigin& origin, const std::string& base,
                  std::vector<TListedTarget>& found) {
  const std::string page = ReadListingBody(connection);
  for (auto& target : ReadListingPage(page, origin, base)) found.push_back(std::move(target));
}
