#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/listing/line_patterns.h"

namespace {

struct TPageCase {
  const char* FName;
  std::vector<std::string> FLines;
  std::vector<std::string> FLinks;  // what the page yields, in line order
};

const TPageCase KPages[] = {
    {"directory row on one line", {"<td><a name=\"sub\" href=\"sub/\">"}, {"sub/"}},
    {"file row over two lines",
     {"<td><a name=\"a.c\"", "", "href=\"a.c\">", "<a href=\"a.c?rev=1.2&view=log\">"},
     {"a.c?rev=1.2"}},
    {"revision link without &", {"<a name=\"a.c\"", "<a href=\"a.c?rev=1.2\">"}, {}},
    {"duplicates are kept",
     {"<a name=\"a.c\"", "href=\"a.c?rev=1.1&x", "href=\"a.c?rev=1.1&y"},
     {"a.c?rev=1.1", "a.c?rev=1.1"}},
    {"one target per line",
     {"<a name=\"d\" href=\"d/\"><a href=\"e/\">", "<a name=\"a.c\"",
      "href=\"a.c?rev=1&\" href=\"a.c?rev=2&\""},
     {"d/", "a.c?rev=1"}},
    {"anchor line carrying a revision link takes the directory path",
     {"<a name=\"a.c\" href=\"a.c?rev=1.2&view=log\">", "href=\"a.c?rev=1.2&view=log\">"},
     {"a.c?rev=1.2&view=log"}},
    {"directory row between anchor and revision link",
     {"<a name=\"a.c\"", "<a name=\"sub\" href=\"sub/\">", "href=\"a.c?rev=1.3&"},
     {"sub/", "a.c?rev=1.3"}},
    {"anchor name without closing quote keeps the pattern",
     {"<a name=\"a.c\"", "<a name=\"broken", "href=\"a.c?rev=1.4&", "href=\"broken?rev=1&"},
     {"a.c?rev=1.4"}},
    {"empty link queues the page again",
     {"<a name=\"x\" href=\"\">", "<a name=\"y\" href=\"no-quote"},
     {"", ""}},
    {"capitals are not recognised",
     {"<A NAME=\"sub\" HREF=\"sub/\">", "<a name=\"a.c\"", "HREF=\"a.c?rev=1&"},
     {}},
    {"a line with an anchor is never tested against the pattern",
     {"<a name=\"a.c\"", "href=\"a.c?rev=1& <a name=\"z\"", "href=\"a.c?rev=1&"},
     {}},
    {"CR LF pages keep the CR in a link without quote",
     {"<a name=\"sub\" href=\"sub/\">\r", "<a name=\"a.c\"\r", "href=\"a.c?rev=1.1&\r"},
     {"sub/", "a.c?rev=1.1"}},
    {"the first anchor of a line only",
     {"<a name=\"a\" x <a name=\"b\" href=\"b/\">"},
     {"b/"}},
};

TEST(ListingScanner, FindsTheLinksOfAPage) {
  for (const auto& page : KPages) {
    TLinePatterns scanner;
    std::vector<std::string> links;
    for (const auto& line : page.FLines)
      if (auto link = scanner.ScanLine(line)) links.emplace_back(*link);
    EXPECT_EQ(links, page.FLinks) << page.FName;
  }
}

// The real server writes a file's anchor with its raw name and its links percent-encoded.
TEST(ListingScanner, MatchesNamesAsTheirLinksEncodeThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"my file.txt", "my%20file.txt?rev=1.1"},
      {"100%.txt", "100%25.txt?rev=1.1"},
      {"a&b.txt", "a%26b.txt?rev=1.1"},
      {"caf\xE9.txt", "caf%E9.txt?rev=1.1"},
      {"plain_,.-/x", "plain_,.-/x?rev=1.1"},
  };
  for (const auto& [name, link] : cases) {
    TLinePatterns scanner;
    EXPECT_FALSE(scanner.ScanLine("<td><a name=\"" + name + "\""));
    EXPECT_FALSE(scanner.ScanLine("href=\"" + link.substr(0, link.find('?')) + "\">"));
    EXPECT_EQ(scanner.ScanLine("<a href=\"" + link + "&content-type=text/vnd.viewcvs-markup\">"), link)
        << name;
  }
}

TEST(ListingScanner, TheEarlierOfRawAndEncodedMatchWins) {
  TLinePatterns scanner;
  scanner.ScanLine("<a name=\"a b\"");
  EXPECT_EQ(scanner.ScanLine("href=\"a%20b?rev=2&x href=\"a b?rev=1&"), "a%20b?rev=2");
  EXPECT_EQ(scanner.ScanLine("href=\"a b?rev=1&x href=\"a%20b?rev=2&"), "a b?rev=1");
}

TEST(EncodeLinkName, LeavesOnlyLettersDigitsAndFivePunctuationMarks) {
  EXPECT_EQ(EncodeLinkName("Az09_,.-/"), "Az09_,.-/");
  EXPECT_EQ(EncodeLinkName(" %&\"?#\xE9\x01"), "%20%25%26%22%3F%23%E9%01");
}

}  // namespace
