#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "crawl/listing/link_resolve.h"

namespace {

struct TCase {
  const char* FHref;
  std::optional<std::string> FTarget;
};

const TLinkOrigin KOrigin{"http", "cvs.example", 80};
constexpr const char* KPage = "/cgi-bin/viewvc.cgi/mod/";

TEST(ResolveLink, ResolvesAsABrowserDoes) {
  const TCase cases[] = {
      // Absolute, relative and full links as the viewers write them.
      {"/cgi-bin/viewvc.cgi/mod/a.c?revision=1.4&view=markup",
       "/cgi-bin/viewvc.cgi/mod/a.c?revision=1.4&view=markup"},
      {"a.c?rev=1.4", "/cgi-bin/viewvc.cgi/mod/a.c?rev=1.4"},
      {"src/", "/cgi-bin/viewvc.cgi/mod/src/"},
      {"./src/", "/cgi-bin/viewvc.cgi/mod/src/"},
      {"../", "/cgi-bin/viewvc.cgi/"},
      {"..", "/cgi-bin/viewvc.cgi/"},
      {".", "/cgi-bin/viewvc.cgi/mod/"},
      {"src/../doc/./x.txt", "/cgi-bin/viewvc.cgi/mod/doc/x.txt"},
      {"../../../../../../etc", "/etc"},
      {"http://cvs.example/cgi-bin/viewvc.cgi/mod/b.c?rev=1.1",
       "/cgi-bin/viewvc.cgi/mod/b.c?rev=1.1"},
      {"HTTP://CVS.Example:80/x/", "/x/"},
      {"http://user@cvs.example/x", "/x"},
      {"//cvs.example/y/", "/y/"},
      {"http://cvs.example", "/"},
      {"http://cvs.example?q=1", "/?q=1"},
      // A query alone, an empty link and a fragment stay on the page.
      {"?sortby=date", "/cgi-bin/viewvc.cgi/mod/?sortby=date"},
      {"", "/cgi-bin/viewvc.cgi/mod/"},
      {"#top", "/cgi-bin/viewvc.cgi/mod/"},
      {"a.c#l10", "/cgi-bin/viewvc.cgi/mod/a.c"},
      // The query is not a path: its dots and slashes stay.
      {"a.c?p=../x/./y", "/cgi-bin/viewvc.cgi/mod/a.c?p=../x/./y"},
      // Escapes stay as written; bytes a request line cannot carry are escaped.
      {"100%25.txt?rev=1.1", "/cgi-bin/viewvc.cgi/mod/100%25.txt?rev=1.1"},
      {"my file.txt", "/cgi-bin/viewvc.cgi/mod/my%20file.txt"},
      {"caf\xE9.txt", "/cgi-bin/viewvc.cgi/mod/caf%E9.txt"},
      {"  a.c\n ", "/cgi-bin/viewvc.cgi/mod/a.c"},
      {"a\tb", "/cgi-bin/viewvc.cgi/mod/ab"},
      // Elsewhere: other hosts, other ports, other schemes.
      {"http://other.example/cgi-bin/viewvc.cgi/mod/", std::nullopt},
      {"http://cvs.example:8080/x", std::nullopt},
      {"//other.example/x", std::nullopt},
      {"https://cvs.example/x", std::nullopt},
      {"mailto:someone@cvs.example", std::nullopt},
      {"javascript:void(0)", std::nullopt},
      {"ftp://cvs.example/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveLink(c.FHref, KOrigin, KPage), c.FTarget) << c.FHref;
}

TEST(ResolveLink, TakesThePageFolderFromItsPathOnly) {
  // A page with a query, or one that is not a folder, resolves from its path's last "/".
  EXPECT_EQ(ResolveLink("b.c", KOrigin, "/v.cgi/mod/a.c?view=log"), "/v.cgi/mod/b.c");
  EXPECT_EQ(ResolveLink("x/", KOrigin, "/v.cgi/mod/?a=/b/c"), "/v.cgi/mod/x/");
  EXPECT_EQ(ResolveLink("?x=1", KOrigin, "/v.cgi/mod/?a=1"), "/v.cgi/mod/?x=1");
  EXPECT_EQ(ResolveLink("", KOrigin, "/v.cgi/mod/?a=1"), "/v.cgi/mod/?a=1");
  EXPECT_EQ(ResolveLink("x/", KOrigin, "/v.cgi/a#b/"), "/v.cgi/x/");
  EXPECT_EQ(ResolveLink("", KOrigin, "/v.cgi/mod/#top"), "/v.cgi/mod/");
  // A source host with its port matches links naming it.
  EXPECT_EQ(ResolveLink("http://h:8080/a/", TLinkOrigin{"http", "h", 8080}, "/"), "/a/");
  EXPECT_EQ(ResolveLink("http://h/a/", TLinkOrigin{"http", "h", 8080}, "/"), std::nullopt);
}

TEST(ResolveLink, AFullLinkNamesTheSchemeHostAndPortOfItsPage) {
  const TLinkOrigin tls{"https", "cvs.example", 443};
  const TLinkOrigin v6{"http", "[::1]", 8080};
  const std::tuple<const TLinkOrigin*, const char*, std::optional<std::string>> cases[] = {
      {&tls, "https://CVS.example/x/", "/x/"},
      {&tls, "https://cvs.example:443/x", "/x"},
      {&tls, "//cvs.example/y", "/y"},
      {&tls, "/z/", "/z/"},
      {&tls, "http://cvs.example/x", std::nullopt},
      {&tls, "https://cvs.example:8443/x", std::nullopt},
      {&v6, "http://[::1]:8080/x", "/x"},
      {&v6, "http://[::1]/x", std::nullopt},
      {&v6, "http://[::2]:8080/x", std::nullopt},
      {&v6, "http://[::1]:80x/x", std::nullopt},
  };
  for (const auto& [origin, href, target] : cases)
    EXPECT_EQ(ResolveLink(href, *origin, "/v.cgi/mod/"), target) << origin->FScheme << " " << href;
}

}  // namespace
