#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/listing/lines.h"

namespace {

// Rows whose reading depends on the lines before them: file anchors and their revision links
// apart, an anchor without its closing quote that keeps the pattern, directory rows between,
// a revision link of an earlier file, lines without a quote, CR LF line ends, a last line
// without LF.
const std::vector<std::string> KRows = {
    "<tr><td><a name=\"a.c\"\n\n<a href=\"a.c?rev=1.2&view=log\">x</a>\n",
    "<a name=\"sub\" href=\"sub/\">\n",
    "<a name=\"broken\nhref=\"a.c?rev=1.3&\"\nhref=\"broken?rev=1&\"\n",
    "plain text line\nanother one\n",
    "<a name=\"read me.txt\"\nhref=\"read%20me.txt?rev=2.1&x\"\n",
    "<a name=\"d\" href=\"d/\"><a href=\"e/\">\r\n<a name=\"b.h\"\r\nhref=\"b.h?rev=1.1&\r\n",
    "href=\"b.h?rev=1.9&\" after a directory\n<a name=\"x\" href=\"\">\n",
};

// A page of `rows` rows taken from KRows in an order that moves with each row.
std::string PageOf(std::size_t rows) {
  std::string page;
  for (std::size_t i = 0; i < rows; ++i) page += KRows[(i * 5 + i / 7) % KRows.size()];
  return page + "<a name=\"last.c\"\nhref=\"last.c?rev=9.9&end";
}

std::vector<std::string> TargetsOf(const std::vector<TListedTarget>& listed) {
  std::vector<std::string> targets;
  for (const auto& t : listed) targets.push_back(t.FTarget + "|" + t.FMirrorPath + "|" + t.FRevision);
  return targets;
}

}  // namespace

// Wherever the pieces are cut (inside a file's row, between an anchor and its revision link,
// after an anchor that keeps the pattern), the page gives the targets it gives read at once,
// in the same order.
TEST(LineScan, GivesTheTargetsOfOnePassWhereverThePiecesAreCut) {
  for (const std::size_t rows : {0, 1, 3, 40}) {
    const std::string page = PageOf(rows);
    const auto once = TargetsOf(ReadListingLines(page, "/base/"));
    ASSERT_FALSE(rows > 0 && once.empty());
    for (std::size_t pieces = 1; pieces <= 70; ++pieces) {
      TLineScan scan(page, "/base/", pieces);
      EXPECT_EQ(TargetsOf(scan.Take()), once) << rows << " rows in " << pieces << " pieces";
    }
  }
}
