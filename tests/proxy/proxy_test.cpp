// Crawls through a real proxy (squid, in this program's private network), by the built
// pelmor-cli: the sample site over http and, behind a TLS front, over https, mirrored as a
// direct crawl mirrors it; a proxy that wants a password, one that refuses, and the sources
// that no_proxy and --no-proxy send around it. The origin's name, origin.test, is known to
// the proxy alone, so a crawl of it cannot pass by going around the proxy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "http/basic_auth.h"
#include "tests/support/basic_auth_front.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/squid_proxy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string KListing = "/cgi-bin/viewcvs.cgi/mod/";
const std::string KDirect = "http://127.0.0.1" + KListing;
const std::string KPassword = "s3cret-Proxy-Word";

struct TCrawl {
  int FExitCode = -1;
  std::string FStdout;
  std::string FStderr;
  std::vector<std::string> FRequested;  // the targets of its ">> " lines, in order
};

// pelmor-cli on the source, with none of this process's proxy variables and with
// `environment` (NAME=VALUE) set instead.
TCrawl Crawl(const std::string& mirror, const std::string& source, const std::vector<std::string>& options = {},
             const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = {"/usr/bin/env"};
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
    command.insert(command.end(), {"-u", name});
  command.insert(command.end(), environment.begin(), environment.end());
  command.insert(command.end(), {PELMOR_CLI_PATH, "--mirror-root", mirror});
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(source);
  const TRunResult run = RunProgram(command, 100s);
  TCrawl crawl{run.FExitCode, run.FStdout, run.FStderr, {}};
  std::istringstream lines(run.FStdout);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(">> ")) crawl.FRequested.push_back(line.substr(3));
  return crawl;
}

// The access log's lines of one method, without the client's port.
std::vector<std::string> Logged(const TSquidProxy& proxy, const std::string& method) {
  std::vector<std::string> lines;
  for (const std::string& line : proxy.AccessLog()) {
    const auto space = line.find(' ');
    if (line.compare(space + 1, method.size() + 1, method + " ") == 0) lines.push_back(line.substr(space + 1));
  }
  return lines;
}

// The client ports of the access log's lines, each with the number of requests it carried.
std::map<std::string, int> RequestsPerConnection(const TSquidProxy& proxy) {
  std::map<std::string, int> counts;
  for (const std::string& line : proxy.AccessLog()) ++counts[line.substr(0, line.find(' '))];
  return counts;
}

// The sample site on 127.0.0.1:80, a direct crawl's mirror of it, and a folder for squid.
class ProxiedCrawl : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_SQUID();
    FServer = std::make_unique<TSampleServer>(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO, "127.0.0.1");
    const TCrawl direct = Crawl(FWork.Path() + "/direct", KDirect);
    ASSERT_EQ(direct.FExitCode, 0) << direct.FStderr;
    FDirect = TreeOf(FWork.Path() + "/direct");
    ASSERT_GE(FDirect.size(), 12u);
  }

  std::unique_ptr<TSquidProxy> StartProxy(TSquidProxy::TAccess access) {
    return std::make_unique<TSquidProxy>(FWork.Path() + "/squid-" + std::to_string(++FProxies), access,
                                         std::vector<std::string>{"127.0.0.1 origin.test"}, "alice", KPassword);
  }
  std::string Mirror(const std::string& name) const { return FWork.Path() + "/" + name; }

  TTempDir FWork;
  std::unique_ptr<TSampleServer> FServer;
  std::map<std::string, std::string> FDirect;
  int FProxies = 0;
};

TEST_F(ProxiedCrawl, MirrorsTheSampleSiteOverHttpAsADirectCrawlDoes) {
  const auto proxy = StartProxy(TSquidProxy::TAccess::Open);
  const std::string source = "http://origin.test" + KListing;
  const TCrawl around = Crawl(Mirror("around"), source);
  EXPECT_NE(around.FExitCode, 0);
  EXPECT_NE(around.FStderr.find("origin.test : serveur inconnu"), std::string::npos) << around.FStderr;

  const TCrawl viaVariable = Crawl(Mirror("variable"), source, {}, {"http_proxy=" + proxy->Url()});
  ASSERT_EQ(viaVariable.FExitCode, 0) << viaVariable.FStderr;
  EXPECT_EQ(TreeOf(Mirror("variable")), FDirect);
  // Every request went through the proxy, in absolute form.
  std::vector<std::string> expected;
  for (const std::string& target : viaVariable.FRequested) expected.push_back("GET http://origin.test" + target + " 200");
  EXPECT_EQ(Logged(*proxy, "GET"), expected);

  // --proxy wins over the variable; kept and parallel connections go through it too.
  const auto before = proxy->AccessLog().size();
  const TCrawl viaOption = Crawl(Mirror("option"), source, {"--proxy", proxy->Url(), "--keep-alive", "--connections", "4"},
                                 {"http_proxy=http://127.0.0.9:9"});
  ASSERT_EQ(viaOption.FExitCode, 0) << viaOption.FStderr;
  EXPECT_EQ(TreeOf(Mirror("option")), FDirect);
  EXPECT_EQ(proxy->AccessLog().size() - before, viaOption.FRequested.size());
  const auto perConnection = RequestsPerConnection(*proxy);
  EXPECT_GT(std::max_element(perConnection.begin(), perConnection.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; })->second, 1)
      << "no connection to the proxy carried a second request";
}

TEST_F(ProxiedCrawl, MirrorsOverHttpsThroughATunnelCheckingTheOriginsCertificate) {
  const auto proxy = StartProxy(TSquidProxy::TAccess::Open);
  TTestCa ca(FWork.Path(), "Pelmor Test Authority");
  const std::string source = "https://origin.test" + KListing;
  {
    const auto certificate = ca.Issue("origin", {"DNS:origin.test"});
    TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile, "127.0.0.1");
    const TCrawl crawl = Crawl(Mirror("https"), source, {"--ca-file", ca.CertFile(), "--keep-alive"},
                               {"https_proxy=" + proxy->Url(), "http_proxy=http://127.0.0.9:9"});
    ASSERT_EQ(crawl.FExitCode, 0) << crawl.FStderr;
    EXPECT_EQ(TreeOf(Mirror("https")), FDirect);
    EXPECT_EQ(door.LastServerName(), "origin.test");
    // A tunnel for each connection (the sample server closes each after its answer), the
    // requests inside them the server's own.
    const std::vector<std::string> tunnels(crawl.FRequested.size(), "CONNECT origin.test:443 200");
    EXPECT_EQ(Logged(*proxy, "CONNECT"), tunnels);
    EXPECT_EQ(door.Handshakes(), static_cast<int>(tunnels.size()));
    EXPECT_EQ(Logged(*proxy, "GET"), std::vector<std::string>{});
  }
  // The certificate is checked against the origin's name, not the proxy's.
  const auto other = ca.Issue("other", {"DNS:other.test", "IP:127.0.0.3"});
  TTlsFrontDoor door(other.FCertFile, other.FKeyFile, "127.0.0.1");
  const TCrawl crawl = Crawl(Mirror("mismatch"), source, {"--ca-file", ca.CertFile(), "--proxy", proxy->Url()});
  EXPECT_NE(crawl.FExitCode, 0);
  EXPECT_NE(crawl.FStderr.find("the certificate of origin.test is for another name"), std::string::npos) << crawl.FStderr;
  EXPECT_FALSE(fs::exists(Mirror("mismatch") + KListing));
}

TEST_F(ProxiedCrawl, AProxyThatAsksForAPasswordGetsTheOneInItsAddressAndShowsItNowhere) {
  const auto proxy = StartProxy(TSquidProxy::TAccess::Password);
  TTestCa ca(FWork.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("origin", {"DNS:origin.test"});
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile, "127.0.0.1");
  const std::string wrong = "Not-The-Word";
  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const std::string source = scheme + "://origin.test" + KListing;
    const std::vector<std::string> options = {"--ca-file", ca.CertFile()};
    const std::string variable = scheme + "_proxy=";
    const TCrawl right = Crawl(Mirror(scheme + "-right"), source, options,
                               {variable + proxy->Url("alice:" + KPassword)});
    ASSERT_EQ(right.FExitCode, 0) << right.FStderr;
    EXPECT_EQ(TreeOf(Mirror(scheme + "-right")), FDirect);
    for (const std::string& credentials : {"alice:" + wrong, std::string()}) {
      const TCrawl refused = Crawl(Mirror(scheme + "-wrong"), source, options, {variable + proxy->Url(credentials)});
      EXPECT_NE(refused.FExitCode, 0);
      EXPECT_NE(refused.FStderr.find("HTTP/1.1 407 Proxy Authentication Required"), std::string::npos) << refused.FStderr;
      EXPECT_NE(refused.FStderr.find("proxy"), std::string::npos) << refused.FStderr;
      for (const TCrawl* crawl : {&right, &refused})
        for (const std::string& secret : {KPassword, wrong}) {
          EXPECT_EQ(crawl->FStdout.find(secret), std::string::npos) << crawl->FStdout;
          EXPECT_EQ(crawl->FStderr.find(secret), std::string::npos) << crawl->FStderr;
        }
    }
  }
}

TEST_F(ProxiedCrawl, ARefusingProxyEndsTheCrawlWithItsStatusLine) {
  const auto proxy = StartProxy(TSquidProxy::TAccess::Refuse);
  for (const std::string scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const TCrawl crawl = Crawl(Mirror("refused-" + scheme), scheme + "://origin.test" + KListing, {"--proxy", proxy->Url()});
    EXPECT_NE(crawl.FExitCode, 0);
    EXPECT_NE(crawl.FStderr.find("HTTP/1.1 403 Forbidden"), std::string::npos) << crawl.FStderr;
    EXPECT_NE(crawl.FStderr.find("proxy"), std::string::npos) << crawl.FStderr;
  }
  EXPECT_EQ(Logged(*proxy, "GET"), std::vector<std::string>{"GET http://origin.test" + KListing + " 403"});
  EXPECT_EQ(Logged(*proxy, "CONNECT"), std::vector<std::string>{"CONNECT origin.test:443 403"});
}

TEST_F(ProxiedCrawl, NoProxyAndTheNoProxyOptionGoAroundTheProxy) {
  const auto proxy = StartProxy(TSquidProxy::TAccess::Refuse);
  const std::string variable = "http_proxy=" + proxy->Url();
  struct TCase {
    const char* FName;
    std::vector<std::string> FOptions;
    std::vector<std::string> FEnvironment;
    bool FDirect;
  } cases[] = {
      {"no_proxy names the address", {}, {variable, "no_proxy=example.org, 127.0.0.1"}, true},
      {"NO_PROXY covers its network", {}, {variable, "NO_PROXY=127.0.0.0/8"}, true},
      {"no_proxy names another port", {}, {variable, "no_proxy=127.0.0.1:8080"}, false},
      {"--no-proxy", {"--no-proxy"}, {variable}, true},
      {"--proxy, which no_proxy holds for", {"--proxy", proxy->Url()}, {"no_proxy=*"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    const auto before = proxy->AccessLog().size();
    const std::string mirror = Mirror(std::string("around-") + std::to_string(before) + "-" + std::to_string(c.FDirect));
    fs::remove_all(mirror);
    const TCrawl crawl = Crawl(mirror, KDirect, c.FOptions, c.FEnvironment);
    if (c.FDirect) {
      EXPECT_EQ(crawl.FExitCode, 0) << crawl.FStderr;
      EXPECT_EQ(TreeOf(mirror), FDirect);
      EXPECT_EQ(proxy->AccessLog().size(), before);
    } else {
      EXPECT_NE(crawl.FStderr.find("HTTP/1.1 403 Forbidden"), std::string::npos) << crawl.FStderr;
      EXPECT_EQ(proxy->AccessLog().size(), before + 1);
    }
  }
}


// The features together, as a user behind a proxy with a password meets a viewer behind
// one: squid asking for its password, Apache asking for the viewer's (from netrc) and
// compressing, and a server behind it that answers a file 503 once, crawled with
// --compressed and --retries over https (a tunnel, four kept connections) and plain http.
// The mirror is the direct crawl's; the 401 is answered by the login, never retried; the
// retried request goes through the proxy again with the login; neither password is said or
// written anywhere.
class ProxiedLoginCrawl : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_SQUID();
    if (const auto missing = MissingForAuthFront(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(chmod(FWork.Path().c_str(), 0711), 0);
    fs::create_directories(FWork.Path() + "/secrets");
    FServer.AnswerConcurrently();
    FServer.Serve(KModule, OkResponse(KPage));
    for (const auto& [target, body] : KFiles) FServer.Serve(target, OkResponse(body, "text/plain"));
  }

  std::string Mirror(const std::string& name) const { return FWork.Path() + "/" + name; }

  static inline const std::string KModule = "/m/";
  static inline const std::string KRetried = "/m/b.c?rev=1.3";
  // Bodies long enough for mod_deflate to compress.
  static inline const std::vector<std::pair<std::string, std::string>> KFiles = {
      {"/m/a.c?rev=1.2", std::string(3000, 'a') + "\n"},
      {KRetried, std::string(3000, 'b') + "\n"},
  };
  static inline const std::string KPage =
      ViewCvsFileRow("a.c", "1.2") + ViewCvsFileRow("b.c", "1.3") + std::string(2000, '\n');

  TTempDir FWork;
  TScriptServer FServer;
};

TEST_F(ProxiedLoginCrawl, CompressedAndRetriedTheMirrorIsTheDirectOneAndNoPasswordShows) {
  const TCrawl direct = Crawl(Mirror("direct"), "http://127.0.0.1" + KModule);
  ASSERT_EQ(direct.FExitCode, 0) << direct.FStderr;
  const auto expected = TreeOf(Mirror("direct"));
  ASSERT_EQ(expected.size(), 3u);

  const std::string viewerPassword = "Opal-7-quartz", proxyPassword = KPassword;
  TSquidProxy proxy(FWork.Path() + "/squid", TSquidProxy::TAccess::Password, {"127.0.0.3 origin.test"}, "alice",
                    proxyPassword);
  TTestCa ca(FWork.Path(), "Pelmor Test Authority");
  TBasicAuthFront front(FWork.Path() + "/apache", "ann", viewerPassword, "http://127.0.0.1",
                        ca.Issue("front", {"DNS:origin.test"}));
  const std::string netrc = FWork.Path() + "/secrets/netrc";
  WriteFileBytes(netrc, "machine origin.test login ann password " + viewerPassword + "\n");
  const std::vector<std::string> environment = {"NETRC=" + netrc, "https_proxy=" + proxy.Url("alice:" + proxyPassword),
                                                "http_proxy=" + proxy.Url("alice:" + proxyPassword)};
  const struct {
    const char* FScheme;
    std::vector<std::string> FOptions;
  } cases[] = {
      {"https", {"--keep-alive", "--connections", "4"}},
      {"http", {"--allow-plain-password"}},
  };
  std::string said;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FScheme);
    FServer.ServeInTurn(KRetried, {HttpResponse("HTTP/1.1 503 Service Unavailable", "busy\n", {"Connection: close"}),
                                   OkResponse(KFiles[1].second, "text/plain")});
    const std::size_t logged = front.RequestsAndCodings().size();
    std::vector<std::string> options = {"--compressed", "--retries", "3", "--ca-file", ca.CertFile()};
    options.insert(options.end(), c.FOptions.begin(), c.FOptions.end());
    const TCrawl crawl = Crawl(Mirror(c.FScheme), c.FScheme + std::string("://origin.test") + KModule, options, environment);
    ASSERT_EQ(crawl.FExitCode, 0) << crawl.FStdout << crawl.FStderr;
    said += crawl.FStdout + crawl.FStderr;
    EXPECT_EQ(TreeOf(Mirror(c.FScheme)), expected);

    // The one request made again is the file answered 503, never the listing's 401.
    std::vector<std::string> again;
    std::istringstream lines(crawl.FStdout);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("~~ ")) again.push_back(line.substr(0, line.find(';')));
    EXPECT_EQ(again, std::vector<std::string>{"~~ " + KRetried + " - HTTP/1.1 503 Service Unavailable"});

    // At the viewer: the first request without the login (401), every later one with it,
    // the retried one included, none with the proxy's password, and the answers with a body
    // compressed.
    const auto requests = front.RequestsAndCodings();
    ASSERT_EQ(requests.size(), logged + 5) << testing::PrintToString(requests);
    EXPECT_TRUE(requests[logged].starts_with("- GET " + KModule + " ")) << requests[logged];
    EXPECT_NE(requests[logged].find(" 401 "), std::string::npos) << requests[logged];
    std::multiset<std::string> answers;
    for (std::size_t i = logged + 1; i < requests.size(); ++i) {
      EXPECT_TRUE(requests[i].starts_with("ann GET ")) << requests[i];
      EXPECT_TRUE(requests[i].ends_with(" -")) << requests[i];
      // "200 gzip -": the status and the coding; a 503's few bytes may go either way.
      const std::string answer = requests[i].substr(requests[i].find(" HTTP/1.") + 10);
      answers.insert(answer.starts_with("503") ? "503" : answer);
    }
    EXPECT_EQ(answers, (std::multiset<std::string>{"200 gzip -", "200 gzip -", "200 gzip -", "503"}));
  }
  // Through the proxy: https in tunnels alone, plain http in absolute form, the retry too.
  std::multiset<std::string> methods;
  for (const std::string& line : proxy.AccessLog()) {
    EXPECT_TRUE(line.ends_with(" 200") || line.ends_with(" 401") || line.ends_with(" 503")) << line;
    methods.insert(line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1));
  }
  EXPECT_EQ(methods.count("GET"), 5u);
  EXPECT_GE(methods.count("CONNECT"), 2u);

  const std::string carried[] = {viewerPassword, proxyPassword, Base64Of("ann:" + viewerPassword),
                                 Base64Of("alice:" + proxyPassword)};
  for (const std::string& secret : carried) {
    EXPECT_EQ(said.find(secret), std::string::npos) << said;
    for (const char* mirror : {"https", "http"})
      for (const auto& [path, bytes] : TreeOf(Mirror(mirror))) EXPECT_EQ(bytes.find(secret), std::string::npos) << path;
  }
}

}  // namespace
