// The login a crawl carries for its server, through real crawls against the scripted
// server: the exact request bytes, the second request a 401 brings, and why a 401 stands.
#include <gtest/gtest.h>

#include "crawl/crawl_control.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string KAsked = HttpResponse("HTTP/1.1 401 Unauthorized", "login first",
                                        {"WWW-Authenticate: Digest realm=\"cvs\", nonce=\"x, y\"",
                                         "WWW-Authenticate: Basic realm=\"cvs\""});
const std::string KPlainRequest = "GET /m/ HTTP/1.0\r\n\r\n";
const std::string KLoginRequest = "GET /m/ HTTP/1.0\r\nAuthorization: Basic YW5uOnMzY3JldA==\r\n\r\n";

class Login : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  void Crawl(std::optional<TLogin> login, bool allowPlain, bool keepGoing = false,
             std::optional<TLoginOrigin> loginFor = std::nullopt) {
    TTransportOptions options;
    options.FLogin = std::move(login);
    options.FLoginFor = std::move(loginFor);
    options.FAllowPlainPassword = allowPlain;
    FControl.SetTransportOptions(options);
    FControl.SetKeepGoing(keepGoing);
    FControl.Button1Click("http://127.0.0.1/m/");
    ASSERT_TRUE(WaitForIdle(FControl));
  }

  TScriptServer FServer;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
  const TLogin FAnn{"ann", "s3cret"};
};

TEST_F(Login, AServerThatDoesNotAskGetsTheRequestsOfACrawlWithoutALogin) {
  FServer.Serve("/m/", OkResponse("<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"));
  FServer.Serve("/m/f?rev=1.1", OkResponse("body"));
  Crawl(FAnn, true);
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FServer.Requests(), (std::vector<std::string>{KPlainRequest, "GET /m/f?rev=1.1 HTTP/1.0\r\n\r\n"}));
}

// The scripted server answers 401 to every request, the one with the login too.
TEST_F(Login, A401StandsForTheReasonItsHintGives) {
  FServer.Serve("/m/", KAsked);
  const struct {
    const char* FWhat;
    std::optional<TLogin> FLogin;
    bool FAllowPlain;
    std::vector<std::string> FRequests;
    const char* FHintPart;
    std::optional<TLoginOrigin> FLoginFor = std::nullopt;
  } cases[] = {
      {"no login", std::nullopt, false, {KPlainRequest}, "--user NAME"},
      {"plain http without leave", FAnn, false, {KPlainRequest}, "readable by anyone on the way"},
      {"the login refused", FAnn, true, {KPlainRequest, KLoginRequest}, "refused the user name and password"},
      {"a login given for this server", FAnn, true, {KPlainRequest, KLoginRequest}, "refused",
       TLoginOrigin{TScheme::Http, "127.0.0.1", 80}},
      // Given for another scheme, host or port, it is none for this server.
      {"a login for another port", FAnn, true, {KPlainRequest}, "--user NAME", TLoginOrigin{TScheme::Http, "127.0.0.1", 8080}},
      {"a login for https", FAnn, true, {KPlainRequest}, "--user NAME", TLoginOrigin{TScheme::Https, "127.0.0.1", 80}},
      {"a login for another host", FAnn, true, {KPlainRequest}, "--user NAME", TLoginOrigin{TScheme::Http, "cvs", 80}},
  };
  std::size_t seen = 0, failures = 0;
  for (const auto& c : cases) {
    Crawl(c.FLogin, c.FAllowPlain, false, c.FLoginFor);
    const auto requests = FServer.Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(seen), requests.end()),
              c.FRequests)
        << c.FWhat;
    seen = requests.size();
    ASSERT_EQ(FWindow.Failures().size(), ++failures) << c.FWhat;
    EXPECT_EQ(FWindow.Failures().back(), "HTTP/1.1 401 Unauthorized") << c.FWhat;
    EXPECT_NE(FWindow.Hints().back().find(c.FHintPart), std::string::npos) << c.FWhat << ": " << FWindow.Hints().back();
  }
}

TEST_F(Login, ARefusedLoginEndsTheCrawlEvenKeepingGoing) {
  // Taken last in, first out: d/ before e/.
  FServer.Serve("/m/", OkResponse("<a name=\"e\" href=\"e/\">\n<a name=\"d\" href=\"d/\">\n"));
  FServer.Serve("/m/d/", KAsked);
  FServer.Serve("/m/e/", OkResponse(""));
  Crawl(FAnn, true, true);
  ASSERT_EQ(FWindow.Failures().size(), 1u);
  EXPECT_EQ(FWindow.Failures()[0], "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(FServer.Targets(), (std::vector<std::string>{"/m/", "/m/d/", "/m/d/"}));
}

// Through a proxy to an https server: the tunnel's request carries the proxy's password
// alone, never the server's login, and a tunnel refused is not asked for again, whatever
// --retries allows.
TEST_F(Login, ATunnelCarriesTheProxysPasswordAloneAndARefusedOneIsNotAskedAgain) {
  FServer.ServeByDefault(HttpResponse("HTTP/1.1 403 Forbidden", "", {"Connection: close"}));
  TTransportOptions options;
  options.FLogin = FAnn;
  options.FProxyRequest = {TProxyRequest::TFrom::Given, "http://alice:pr0xy@127.0.0.1:80/"};
  FControl.SetTransportOptions(options);
  FControl.SetRetries(3);
  FControl.SetRetryWaitScale(0.001);
  FControl.Button1Click("https://origin.test/m/");
  ASSERT_TRUE(WaitForIdle(FControl));
  // "alice:pr0xy" in base64.
  EXPECT_EQ(FServer.Requests(), std::vector<std::string>{"CONNECT origin.test:443 HTTP/1.1\r\nHost: origin.test:443\r\n"
                                                         "Proxy-Authorization: Basic YWxpY2U6cHIweHk=\r\n\r\n"});
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{"the proxy refused the tunnel: HTTP/1.1 403 Forbidden"});
}

}  // namespace
