#include <gtest/gtest.h>

#include "platform/crawl_error.h"
#include "http/source_address.h"

namespace {

struct TAddressCase {
  const char* FText;
  TScheme FScheme;
  const char* FHost;
  int FPort;               // the port connected to
  const char* FHostLine;   // the Host line's value, or nullptr when none is sent
  const char* FPath;
};

const TAddressCase KAddresses[] = {
    {"http://cvs.example.org/cgi-bin/viewcvs.cgi/mod/", TScheme::Http, "cvs.example.org", 80, nullptr,
     "/cgi-bin/viewcvs.cgi/mod/"},
    {"cvs.example.org/dir/", TScheme::Http, "cvs.example.org", 80, nullptr, "/dir/"},
    {"HTTP://Host/x/", TScheme::Http, "Host", 80, nullptr, "/x/"},
    {"http://host:8080/x/", TScheme::Http, "host", 8080, "host:8080", "/x/"},
    {"http://host:80/x/", TScheme::Http, "host", 80, "host:80", "/x/"},
    {"https://host/x/", TScheme::Https, "host", 443, "host", "/x/"},
    {"https://host:8443/x/?a=b", TScheme::Https, "host", 8443, "host:8443", "/x/?a=b"},
    {"http://[::1]:8080/", TScheme::Http, "::1", 8080, "[::1]:8080", "/"},
    {"https://[fe80::1]/m/", TScheme::Https, "fe80::1", 443, "[fe80::1]", "/m/"},
    {"http://host", TScheme::Http, "host", 80, nullptr, "/"},
    {"http://host/a://b", TScheme::Http, "host", 80, nullptr, "/a://b"},
    {"http://127.0.0.1:65535/", TScheme::Http, "127.0.0.1", 65535, "127.0.0.1:65535", "/"},
    // Pasted from a browser: the spaces and line end around it, and the fragment, go.
    {" http://host/m/ ", TScheme::Http, "host", 80, nullptr, "/m/"},
    {"\thttps://host/m/\r\n", TScheme::Https, "host", 443, "host", "/m/"},
    {"http://host/cgi-bin/cvsweb/mod/#dirlist", TScheme::Http, "host", 80, nullptr, "/cgi-bin/cvsweb/mod/"},
    {"http://host/m/?sortby=date#dirlist", TScheme::Http, "host", 80, nullptr, "/m/?sortby=date"},
    {"http://host#top", TScheme::Http, "host", 80, nullptr, "/"},
    {"http://host/m/ #top", TScheme::Http, "host", 80, nullptr, "/m/"},
    {"http://host/my dir/ ", TScheme::Http, "host", 80, nullptr, "/my dir/"},
};

TEST(SourceAddress, SplitsSchemeHostPortAndPath) {
  for (const auto& c : KAddresses) {
    const TSourceAddress a = ParseSourceAddress(c.FText);
    EXPECT_EQ(a.FScheme, c.FScheme) << c.FText;
    EXPECT_EQ(a.FHost, c.FHost) << c.FText;
    EXPECT_EQ(a.Port(), c.FPort) << c.FText;
    EXPECT_EQ(a.NeedsHostHeader(), c.FHostLine != nullptr) << c.FText;
    if (c.FHostLine) {
      EXPECT_EQ(a.HostHeader(), c.FHostLine) << c.FText;
    }
    EXPECT_EQ(a.FPath, c.FPath) << c.FText;
  }
}

struct TBadCase {
  const char* FText;
  const char* FMessage;
};

const TBadCase KBadSources[] = {
    {"ftp://host/a/", "unknown scheme \"ftp\": the source must start with http:// or https://"},
    {"a://b://c/d", "unknown scheme \"a\": the source must start with http:// or https://"},
    {"http://user@host/", "the source holds a user name or password; give the address without them"},
    {"https://user:secret@host/", "the source holds a user name or password; give the address without them"},
    // A password with a "/" or "#" in it, which would end the host: no piece of it is quoted.
    {"https://user:se/cret@host/", "the source holds a user name or password; give the address without them"},
    {"https://user:se#cret@host/", "the source holds a user name or password; give the address without them"},
    {"http://host:0/", "port out of range: \"0\" (1 to 65535)"},
    {"http://host:65536/", "port out of range: \"65536\" (1 to 65535)"},
    {"http://host:/", "port out of range: \"\" (1 to 65535)"},
    {"http://host:8o/", "port out of range: \"8o\" (1 to 65535)"},
    {"http://host:123456/", "port out of range: \"123456\" (1 to 65535)"},
    {"http:///x/", "the source names no host"},
    {"", "the source names no host"},
    {"   ", "the source names no host"},
    {"http://:8080/", "the source names no host"},
    {"http://[]/", "the source names no host"},
    {"http://[::1/", "malformed IPv6 address in the source: no closing \"]\""},
    {"http://[::1]x/", "malformed IPv6 address in the source: text after \"]\""},
};

TEST(SourceAddress, RefusesBadSourcesWithAPlainMessage) {
  for (const auto& c : KBadSources) {
    try {
      ParseSourceAddress(c.FText);
      ADD_FAILURE() << c.FText << " was accepted";
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), c.FMessage) << c.FText;
    }
  }
}

}  // namespace
