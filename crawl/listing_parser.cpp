#include "crawl/listing_parser.h"

#include "crawl/listing_scanner.h"
#include "http/line_reader.h"

void ParseListing(TCrawlContext& context, const std::string& base) {
  TListingScanner scanner;
  std::string line = ReadUntil(context.FConnection, "\n");
  while (!context.FConnection.FEndOfData) {
    if (auto link = scanner.ScanLine(line)) context.FPending.push_back(base + *link);
    line = ReadUntil(context.FConnection, "\n");
  }
}
