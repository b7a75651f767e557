/*
 * Runs a table of crawl sources through SourceHost and SourcePath, checking that both cut each
 * text at the same place.
 */
#include <gtest/gtest.h>

#include "crawl/source_text.h"

namespace {

struct TSourceCase {
  const char* FText;
  const char* FHost;
  const char* FPath;
};

const TSourceCase KCases[] = {
    {"http://cvs.example.org/cgi-bin/viewcvs.cgi/mod/", "cvs.example.org", "/cgi-bin/viewcvs.cgi/mod/"},
    {"cvs.example.org/dir/", "cvs.example.org", "/dir/"},
    {"http://host:8080/x/", "host:8080", "/x/"},
    {"https://host/x/", "host", "/x/"},
    {"ftp://user@host/a/b?rev=1.1", "user@host", "/a/b?rev=1.1"},
    {"http://host", "host", "/"},
    {"", "", "/"},
    {"a://b://c/d", "b:", "//c/d"},
    {"http://host/a://b", "host", "/a://b"},
};

TEST(SourceText, SplitsIntoHostAndPath) {
  for (const auto& c : KCases) {
    EXPECT_EQ(SourceHost(c.FText), c.FHost) << c.FText;
    EXPECT_EQ(SourcePath(c.FText), c.FPath) << c.FText;
  }
}

}  // namespace
