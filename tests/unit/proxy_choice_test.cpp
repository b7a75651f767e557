#include <gtest/gtest.h>

#include <map>

#include "http/proxy_choice.h"
#include "platform/crawl_error.h"

namespace {

struct TExemptCase {
  const char* FNoProxy;
  const char* FHost;
  int FPort;
  bool FDirect;
};

const TExemptCase KExemptions[] = {
    {"*", "cvs.example.org", 80, true},
    {"", "cvs.example.org", 80, false},
    {"example.org", "example.org", 80, true},
    {"example.org", "cvs.example.org", 443, true},
    {"example.org", "badexample.org", 80, false},
    {"example.org", "example.org.evil", 80, false},
    {".example.org", "example.org", 80, true},
    {".example.org", "a.b.example.org", 80, true},
    {"*.example.org", "cvs.example.org", 80, true},
    {"Example.ORG.", "CVS.example.org", 80, true},
    {"example.org", "cvs.example.org.", 80, true},
    {"cvs.example.org", "example.org", 80, false},
    {"intranet, example.org ,localhost", "localhost", 8080, true},
    {"intranet example.org", "cvs.example.org", 80, true},
    {"*.", "cvs.example.org", 80, false},
    {".", "cvs.example.org", 80, false},
    // Ports: an entry with one matches that port alone.
    {"example.org:8080", "cvs.example.org", 8080, true},
    {"example.org:8080", "cvs.example.org", 80, false},
    {"example.org:http", "cvs.example.org", 80, false},
    // IP literals compare as addresses, never as name suffixes.
    {"127.0.0.1", "127.0.0.1", 80, true},
    {"0.0.1", "127.0.0.1", 80, false},
    {"127.0.0.1", "127.0.0.2", 80, false},
    {"127.0.0.1:8080", "127.0.0.1", 8080, true},
    {"127.0.0.1:8080", "127.0.0.1", 80, false},
    {"10.0.0.0/8", "10.20.30.40", 80, true},
    {"10.0.0.0/8", "11.0.0.1", 80, false},
    {"192.168.1.0/25", "192.168.1.127", 80, true},
    {"192.168.1.0/25", "192.168.1.128", 80, false},
    {"10.0.0.0/33", "10.0.0.0", 80, false},
    {"example.org/8", "example.org", 80, false},
    {"[::1]", "::1", 80, true},
    {"::1", "::1", 80, true},
    {"[::1]:8080", "::1", 8080, true},
    {"[::1]:8080", "::1", 80, false},
    {"[0:0::1]", "::1", 443, true},
    {"[::1]", "::2", 80, false},
    {"fd00::/8", "fd12:3456::1", 80, true},
    {"[fd00::]/8:443", "fd12::1", 443, true},
    {"[fd00::]/8:443", "fd12::1", 80, false},
    {"fd00::/8", "fe80::1", 80, false},
    {"::1", "127.0.0.1", 80, false},
    {"[::1", "::1", 80, false},
    {"[::1]x", "::1", 80, false},
};

TEST(ProxyChoice, NoProxyMatchesNamesDomainsPortsAndAddresses) {
  for (const auto& c : KExemptions)
    EXPECT_EQ(IsExemptFromProxy(c.FNoProxy, c.FHost, static_cast<std::uint16_t>(c.FPort)), c.FDirect)
        << "no_proxy=\"" << c.FNoProxy << "\" host " << c.FHost << ":" << c.FPort;
}

TEST(ProxyChoice, LowerCaseVariablesWinAndHttpProxyInUpperCaseIsNeverRead) {
  const std::map<std::string, std::string> all = {
      {"http_proxy", "lower-http"}, {"HTTP_PROXY", "upper-http"}, {"https_proxy", "lower-https"},
      {"HTTPS_PROXY", "upper-https"}, {"no_proxy", "lower-no"}, {"NO_PROXY", "upper-no"}};
  const auto read = [](const std::map<std::string, std::string>& variables) {
    return ReadProxyEnvironment([&variables](const char* name) -> const char* {
      const auto it = variables.find(name);
      return it == variables.end() ? nullptr : it->second.c_str();
    });
  };
  const TProxyEnvironment both = read(all);
  EXPECT_EQ(both.FHttpProxy, "lower-http");
  EXPECT_EQ(both.FHttpsProxy, "lower-https");
  EXPECT_EQ(both.FHttpsName, "https_proxy");
  EXPECT_EQ(both.FNoProxy, "lower-no");

  const TProxyEnvironment upper = read({{"HTTP_PROXY", "upper-http"}, {"HTTPS_PROXY", "upper-https"}, {"NO_PROXY", "upper-no"}});
  EXPECT_EQ(upper.FHttpProxy, std::nullopt);
  EXPECT_EQ(upper.FHttpsProxy, "upper-https");
  EXPECT_EQ(upper.FHttpsName, "HTTPS_PROXY");
  EXPECT_EQ(upper.FNoProxy, "upper-no");

  // Set to nothing, the lower-case name still hides the upper-case one.
  const TProxyEnvironment emptied = read({{"https_proxy", ""}, {"HTTPS_PROXY", "upper-https"}, {"no_proxy", ""}, {"NO_PROXY", "*"}});
  EXPECT_EQ(emptied.FHttpsProxy, "");
  EXPECT_EQ(emptied.FNoProxy, "");
}

struct TChoiceCase {
  const char* FSource;
  TProxyRequest FRequest;
  TProxyEnvironment FEnvironment;
  const char* FProxy;  // shown, or nullptr for a direct connection
};

TEST(ProxyChoice, ChoosesBySchemeWithOptionsOverTheEnvironment) {
  using TFrom = TProxyRequest::TFrom;
  const TProxyEnvironment environment{"http://web:3128", "http://tls:3129", "https_proxy", "internal.example.org"};
  const TChoiceCase cases[] = {
      {"http://cvs.example.org/m/", {}, environment, "http://web:3128"},
      {"https://cvs.example.org/m/", {}, environment, "http://tls:3129"},
      {"http://cvs.internal.example.org/m/", {}, environment, nullptr},
      {"https://internal.example.org:8443/m/", {}, environment, nullptr},
      {"http://cvs.example.org/m/", {}, {}, nullptr},
      {"http://cvs.example.org/m/", {}, {"", "http://tls:3129", "https_proxy", std::nullopt}, nullptr},
      {"https://cvs.example.org/m/", {}, {"http://web:3128", std::nullopt, "https_proxy", std::nullopt}, nullptr},
      {"http://cvs.example.org/m/", {TFrom::Given, "http://given:8080"}, environment, "http://given:8080"},
      {"https://cvs.example.org/m/", {TFrom::Given, "http://given:8080"}, environment, "http://given:8080"},
      {"http://cvs.example.org/m/", {TFrom::Given, "http://given:8080"}, {}, "http://given:8080"},
      {"http://cvs.internal.example.org/m/", {TFrom::Given, "http://given:8080"}, environment, nullptr},
      {"http://cvs.example.org/m/", {TFrom::None, ""}, environment, nullptr},
      {"https://[::1]:8443/m/", {}, {"", "http://tls:3129", "https_proxy", "[::1]"}, nullptr},
  };
  for (const auto& c : cases) {
    const auto proxy = ChooseProxy(ParseSourceAddress(c.FSource), c.FRequest, c.FEnvironment);
    EXPECT_EQ(proxy.has_value(), c.FProxy != nullptr) << c.FSource << " via " << c.FRequest.FGiven;
    if (proxy && c.FProxy) {
      EXPECT_EQ(proxy->Shown(), c.FProxy) << c.FSource;
    }
  }
}

// The failure says which setting holds the bad address, and nothing of the password.
TEST(ProxyChoice, ABadAddressIsRefusedNamingWhereItCameFrom) {
  const std::tuple<const char*, TProxyRequest, TProxyEnvironment, const char*> cases[] = {
      {"http://cvs/", {}, {"http://alice:hunter2@proxy:99999", std::nullopt, "https_proxy", std::nullopt},
       "http_proxy: proxy port out of range: \"99999\" (1 to 65535)"},
      {"https://cvs/", {}, {std::nullopt, "socks5://proxy", "HTTPS_PROXY", std::nullopt},
       "HTTPS_PROXY: unsupported proxy scheme \"socks5\": the proxy address must start with http://"},
      {"http://cvs/", {TProxyRequest::TFrom::Given, ""}, {}, "--proxy: the proxy address names no host"},
  };
  for (const auto& [source, request, environment, message] : cases) {
    try {
      ChooseProxy(ParseSourceAddress(source), request, environment);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
