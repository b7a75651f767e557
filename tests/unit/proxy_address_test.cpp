#include <gtest/gtest.h>

#include "http/proxy_address.h"
#include "platform/crawl_error.h"

namespace {

struct TProxyCase {
  const char* FText;
  const char* FHost;
  int FPort;
  const char* FUser;  // nullptr when none is named
  const char* FPassword;
  const char* FShown;
};

const TProxyCase KProxies[] = {
    {"http://proxy.example.org:3128/", "proxy.example.org", 3128, nullptr, "", "http://proxy.example.org:3128"},
    {"proxy.example.org:3128", "proxy.example.org", 3128, nullptr, "", "http://proxy.example.org:3128"},
    {"http://proxy", "proxy", 80, nullptr, "", "http://proxy:80"},
    {"HTTP://Proxy:8080", "Proxy", 8080, nullptr, "", "http://Proxy:8080"},
    {" http://proxy:3128/\n", "proxy", 3128, nullptr, "", "http://proxy:3128"},
    {"http://[::1]:3128", "::1", 3128, nullptr, "", "http://[::1]:3128"},
    {"[fd00::5]", "fd00::5", 80, nullptr, "", "http://[fd00::5]:80"},
    {"http://alice:s3cret@proxy:3128/", "proxy", 3128, "alice", "s3cret", "http://alice@proxy:3128"},
    {"http://alice@proxy:3128", "proxy", 3128, "alice", "", "http://alice@proxy:3128"},
    {"http://alice:@proxy:3128", "proxy", 3128, "alice", "", "http://alice@proxy:3128"},
    // Escapes decoded, a lone "%" kept, the last "@" ending the password.
    {"http://d%C3%A9v%40corp:p%3Ass%2Fw%25rd@proxy:3128", "proxy", 3128, "d\xC3\xA9v@corp", "p:ss/w%rd",
     "http://d\xC3\xA9v@corp@proxy:3128"},
    {"http://bob:100%@proxy:3128", "proxy", 3128, "bob", "100%", "http://bob@proxy:3128"},
    {"http://bob:a@b/c@proxy:3128", "proxy", 3128, "bob", "a@b/c", "http://bob@proxy:3128"},
    {"http://proxy:3128/ignored/path?q", "proxy", 3128, nullptr, "", "http://proxy:3128"},
};

TEST(ProxyAddress, ReadsHostPortAndCredentials) {
  for (const auto& c : KProxies) {
    const TProxyAddress proxy = ParseProxyAddress(c.FText);
    EXPECT_EQ(proxy.FHost, c.FHost) << c.FText;
    EXPECT_EQ(proxy.FPort, c.FPort) << c.FText;
    EXPECT_EQ(proxy.FUser.has_value(), c.FUser != nullptr) << c.FText;
    if (c.FUser) {
      EXPECT_EQ(*proxy.FUser, c.FUser) << c.FText;
    }
    EXPECT_EQ(proxy.FPassword, c.FPassword) << c.FText;
    EXPECT_EQ(proxy.Shown(), c.FShown) << c.FText;
  }
}

TEST(ProxyAddress, AuthorizationIsBasicOfTheDecodedCredentials) {
  EXPECT_EQ(ParseProxyAddress("http://proxy:3128").Authorization(), std::nullopt);
  EXPECT_EQ(ParseProxyAddress("http://Aladdin:open%20sesame@proxy:3128").Authorization(),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(ParseProxyAddress("http://alice@proxy").Authorization(), "Basic YWxpY2U6");
}

// No message quotes what stands before the "@", however the address is spoiled.
TEST(ProxyAddress, RefusesBadAddressesWithoutQuotingThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://proxy:3128", "unsupported proxy scheme \"https\": the proxy address must start with http://"},
      {"socks5://proxy:1080", "unsupported proxy scheme \"socks5\": the proxy address must start with http://"},
      {"alice:pw://x@proxy", "unsupported proxy scheme: the proxy address must start with http://"},
      {"http://alice:hunter2@", "the proxy address names no host"},
      {"http://ali%3Ace:hunter2@proxy", "the proxy user name cannot hold a colon (:)"},
      {"http://alice:hunter2@:3128", "the proxy address names no host"},
      {"", "the proxy address names no host"},
      {"http://alice:hunter2@proxy:0", "proxy port out of range: \"0\" (1 to 65535)"},
      {"http://alice:hunter2@proxy:65536", "proxy port out of range: \"65536\" (1 to 65535)"},
      {"http://alice:hunter2@proxy:", "proxy port out of range: \"\" (1 to 65535)"},
      {"http://alice:hunter2@proxy:31x8", "proxy port out of range: \"31x8\" (1 to 65535)"},
      {"http://alice:hunter2@[::1", "malformed IPv6 address in the proxy address: no closing \"]\""},
      {"http://alice:hunter2@[::1]x", "malformed IPv6 address in the proxy address: text after \"]\""},
      {"http://alice:hunter2@pro xy:3128", "the proxy address holds a space or a control character"},
      {"http://alice:hunter2@proxy\r\nX:3128", "the proxy address holds a space or a control character"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseProxyAddress(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), message) << text;
    }
  }
}

}  // namespace
