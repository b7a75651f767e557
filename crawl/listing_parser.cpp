#include "crawl/listing_parser.h"

#include "crawl/listing_reader.h"
#include "http/line_reader.h"

std::string ReadListingBody(TCrawlContext& context) {
  std::string page;
  std::string line = ReadUntil(context, "\n");
  while (!context.FEndOfData) {
    page.append(line).append("\n");
    line = ReadUntil(context, "\n");
  }
  return page;
}

void ParseListing(TCrawlContext& context, const std::string& base) {
  const std::string page = ReadListingBody(context);
  for (auto& target : ReadListingPage(page, context.FHost, base))
    context.FPending.push_back(std::move(target));
}
