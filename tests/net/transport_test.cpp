// How a crawl reaches its server: https with checked certificates, ports, IPv6 literals,
// the Host line, every address of a name, and sources refused before any connection. The
// request bytes are checked as the server received them.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <map>

#include "crawl/crawl_control.h"
#include "http/connection.h"
#include "platform/crawl_error.h"
#include "http/resolve.h"
#include "tests/support/child_process.h"
#include "tests/support/mounts.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

namespace fs = std::filesystem;

constexpr long KDay = 86400;
const std::string KModule = "/cgi-bin/viewcvs.cgi/mod/";

// Crawl builds a new window and control each time, so two crawls of one test share nothing but the
// mirror folder they are given.
class Transport : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // One crawl of `source` into `mirror`; the log it wrote.
  std::vector<std::string> Crawl(const std::string& source, const std::string& mirror,
                                 const TTransportOptions& options = {}) {
    // The window is declared before the control that is given it, so the control is destroyed
    // first.
    TRecordingWindow window;
    TCrawlControl control(window, mirror);
    control.SetTransportOptions(options);
    control.Button1Click(source);
    // Only EXPECT_ works here: ASSERT_ needs a function that returns void.
    EXPECT_TRUE(WaitForIdle(control));
    FFailures = window.Failures();
    return window.Log();
  }

  // Those of the latest crawl alone: each call of Crawl overwrites them, so they are checked
  // before the next one.
  std::vector<std::string> FFailures;
};

// Every file under a folder with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
  // Keyed by the path relative to the folder, so mirrors in different places compare equal.
  // Folders are not entered themselves, so an empty one makes no difference.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) tree[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path());
  return tree;
}

// The log with the mirror root taken out, so two mirrors' logs compare.
std::vector<std::string> WithoutRoot(std::vector<std::string> log, const std::string& root) {
  // Takes out the first occurrence in each line, so "-- <root>/m/a.c" becomes "-- /m/a.c"; a line
  // without the root stays as it is. The log is a copy, and the caller's own is untouched.
  for (auto& line : log)
    if (const auto at = line.find(root); at != std::string::npos) line.erase(at, root.size());
  return log;
}

TEST_F(Transport, ACrawlOverTlsMirrorsWhatThePlainCrawlMirrorsWithTheSameLog) {
  TTempDir keys, plain, secure;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TSampleServer server(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile, "127.0.0.2");

  const auto plainLog = Crawl("http://127.0.0.2" + KModule, plain.Path());
  // The streamed part is evaluated only when the assertion fails, so front() is never called on an
  // empty list.
  ASSERT_TRUE(FFailures.empty()) << FFailures.front();
  const auto secureLog = Crawl("https://localhost" + KModule, secure.Path(), {.FCaFile = ca.CertFile()});
  ASSERT_TRUE(FFailures.empty()) << FFailures.front();

  // One request would need only one handshake; more than ten show that the crawl went on through
  // the door after its first page.
  EXPECT_GT(door.Handshakes(), 10);
  EXPECT_EQ(door.LastServerName(), "localhost");
  EXPECT_EQ(WithoutRoot(secureLog, secure.Path()), WithoutRoot(plainLog, plain.Path()));
  EXPECT_EQ(TreeOf(secure.Path()), TreeOf(plain.Path()));

  // The mirror and its stores do not depend on the transport: the other one fetches nothing.
  const auto again = Crawl("http://127.0.0.2" + KModule, secure.Path());
  ASSERT_TRUE(FFailures.empty()) << FFailures.front();
  // The target of a file's request has a query with its revision, so a log without '?' means that
  // no file was fetched; listings may still be asked for. The assertion before it rules out that
  // the log is short because the crawl failed.
  for (const auto& line : again) EXPECT_EQ(line.find('?'), std::string::npos) << line;
  EXPECT_EQ(TreeOf(secure.Path()), TreeOf(plain.Path()));
}

TEST_F(Transport, ACertificateThatDoesNotHoldEndsTheCrawlBeforeAnyRequest) {
  struct TCase {
    const char* FStem;
    std::vector<std::string> FNames;
    long FNotBefore, FNotAfter;
    bool FTrusted;
    const char* FMessage;
  };
  const TCase cases[] = {
      {"other", {"DNS:other.example"}, -3600, KDay, true, "the certificate of localhost is for another name"},
      {"expired", {"DNS:localhost"}, -2 * KDay, -KDay, true, "the certificate of localhost has expired"},
      {"unknown", {"DNS:localhost"}, -3600, KDay, false, "the certificate of localhost comes from an unknown authority"},
  };
  TTempDir keys;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  TScriptServer server;
  // Any target gets a listing that links further down, so a crawl that got past the handshake
  // would leave requests, log lines and folders behind for the checks below to find.
  server.ServeByDefault(OkResponse("<a name=\"a\" href=\"a/\">\n"));
  for (const auto& c : cases) {
    const auto certificate = ca.Issue(c.FStem, c.FNames, c.FNotBefore, c.FNotAfter);
    TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
    TTempDir mirror;
    const auto log = Crawl("https://localhost/m/", mirror.Path(), {.FCaFile = c.FTrusted ? ca.CertFile() : ""});
    EXPECT_EQ(FFailures, std::vector<std::string>{c.FMessage}) << c.FStem;
    // Not even the ">> " line of the source is there: it is logged only once the connection holds,
    // as the drip test below shows for a handshake too.
    EXPECT_TRUE(log.empty()) << c.FStem;
    EXPECT_TRUE(fs::is_empty(mirror.Path())) << c.FStem;
  }
  EXPECT_TRUE(server.Requests().empty());
}

// A server that drips the bytes of one TLS record, of the answer or of the handshake: the
// record is never whole in time, so only a count of the socket's own receives sees the pace.
TEST_F(Transport, TheLowSpeedLimitHoldsInsideATlsRecord) {
  TTempDir keys;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server;
  // About 3,000 bytes, dripped at 300 us or more a byte: far longer than the 200 ms given.
  server.Serve("/m/", OkResponse("<a name=\"a\" href=\"a/\">\n" + std::string(3000, ' ') + "\n"));
  // Answered so that a crawl which missed the limit would end without a failure, and the check of
  // FFailures would show it.
  server.Serve("/m/a/", OkResponse(""));
  const struct {
    const char* FName;
    // The drip is chosen by a pointer to member, called on each case's own door. During the answer
    // the request has already gone out and is logged; during the handshake nothing is logged yet.
    void (TTlsFrontDoor::*FDrip)();
    std::vector<std::string> FLog;
  } cases[] = {
      {"the answer", &TTlsFrontDoor::DripEachRecord, {">> /m/"}},
      {"the handshake", &TTlsFrontDoor::DripTheHandshake, {}},
  };
  // The limits are shared by the whole process, so they are saved here and put back right after
  // each crawl, before any check.
  const ws::TNetLimits saved = ws::NetLimits();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
    (door.*c.FDrip)();
    TTempDir mirror;
    // No drip brings 1 MiB within 200 ms, however the machine is loaded.
    ws::SetNetLimits({.FLowSpeedBytes = 1 << 20, .FLowSpeedMs = 200});
    const auto log = Crawl("https://localhost/m/", mirror.Path(), {.FCaFile = ca.CertFile()});
    ws::SetNetLimits(saved);
    // 1 << 20 is the 1048576 of the message. The body alone takes at least 3000 * 300 us = 900 ms,
    // so the 200 ms run out well inside it.
    EXPECT_EQ(FFailures, std::vector<std::string>{"transfer too slow: under 1048576 bytes in 200 ms"});
    EXPECT_EQ(log, c.FLog);
  }
}

TEST_F(Transport, PortsAndTheHostLineAreAsTheSourceWritesThem) {
  struct TCase {
    const char* FSource;
    const char* FListen;
    int FPort;
    bool FHostOption;
    const char* FRequest;
  };
  // By default the Host line is sent only with a port other than 80; the option adds it for port
  // 80 too. The name keeps the case it was written in, and an IPv6 literal keeps its brackets.
  const TCase cases[] = {
      {"http://127.0.0.1/x/", "127.0.0.1", 80, false, "GET /x/ HTTP/1.0\r\n\r\n"},
      {"http://127.0.0.1/x/", "127.0.0.1", 80, true, "GET /x/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
      {"http://localhost/x/", "127.0.0.1", 80, true, "GET /x/ HTTP/1.0\r\nHost: localhost\r\n\r\n"},
      {"http://127.0.0.1:8080/x/", "127.0.0.1", 8080, false, "GET /x/ HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n\r\n"},
      {"http://LocalHost:8080/x/", "127.0.0.1", 8080, false, "GET /x/ HTTP/1.0\r\nHost: LocalHost:8080\r\n\r\n"},
      {"http://[::1]:8080/x/", "::1", 8080, false, "GET /x/ HTTP/1.0\r\nHost: [::1]:8080\r\n\r\n"},
      {"http://[::1]/x/", "::1", 80, false, "GET /x/ HTTP/1.0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    TScriptServer server(c.FListen, c.FPort);
    server.Serve("/x/", OkResponse(""));
    TTempDir mirror;
    Crawl(c.FSource, mirror.Path(), {.FHostHeader = c.FHostOption});
    EXPECT_TRUE(FFailures.empty()) << c.FSource << ": " << FFailures.front();
    // The whole request is compared, so one additional header line or a second request fails the
    // case.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{c.FRequest}) << c.FSource;
  }
}

TEST_F(Transport, OverTlsTheRequestNamesItsHost) {
  TTempDir keys, mirror;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server;
  server.Serve("/x/", OkResponse(""));
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
  Crawl("https://localhost/x/", mirror.Path(), {.FCaFile = ca.CertFile()});
  EXPECT_TRUE(FFailures.empty()) << FFailures.front();
  // The Host line is there although FHostHeader was not set, and it has no port, as none was
  // written in the source.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /x/ HTTP/1.0\r\nHost: localhost\r\n\r\n"});
}

TEST_F(Transport, EachAddressIsTriedInTurnUntilOneConnects) {
  TScriptServer server("127.0.0.1", 8080);
  server.Serve("/x/", OkResponse("body"));
  TServer target;
  for (const char* ip : {"127.0.0.9", "127.0.0.1"}) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(8080);
    in.sin_addr.s_addr = ws::InetAddr(ip);
    ws::TSocketAddress address;
    // FAddress has room for either family, so the IPv4 form is copied in and FLength says how much
    // of it counts.
    std::memcpy(&address.FAddress, &in, sizeof in);
    address.FLength = sizeof in;
    target.FAddresses.push_back(address);
  }
  TAbortSignal abort;
  TConnection connection(abort);
  connection.Open(target);
  connection.Send("GET /x/ HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  connection.Close();

  target.FAddresses.pop_back();
  try {
    connection.Open(target);
    ADD_FAILURE() << "a refused address connected";
  } catch (const ECrawlError& e) {
    EXPECT_EQ(e.Message(), "connexion impossible(WINSOCK #10061)");
  }
}

TEST_F(Transport, ANameResolvesToAllItsAddressesOfBothFamilies) {
  TTempDir folder;
  const std::string hosts = folder.Path() + "/hosts";
  WriteFileBytes(hosts, "127.0.0.9 multi.test\n::1 multi.test\n");
  // The resolver reads the real path, so the test's file is mounted over it. It is unmounted as
  // soon as the name is resolved, before the checks.
  if (const auto problem = MountFileOver(hosts, "/etc/hosts"); !problem.empty())
    GTEST_SKIP() << "cannot put a hosts file of the test's own in place: " << problem;
  TAbortSignal abort;
  const TServer server = ResolveServer(ParseSourceAddress("http://multi.test:8080/"), {}, abort);
  Unmount("/etc/hosts");
  std::vector<int> families;
  for (const auto& a : server.FAddresses) {
    families.push_back(a.Family());
    // The port lies at the same offset in sockaddr_in and sockaddr_in6, so this one cast reads it
    // for both families.
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(&a.FAddress)->sin_port), 8080);
  }
  // The resolver chooses the order of the families. Sorted, the list must be exactly one of each,
  // so an address given twice would fail.
  std::sort(families.begin(), families.end());
  EXPECT_EQ(families, (std::vector<int>{AF_INET, AF_INET6}));
}

TEST_F(Transport, AListingRedirectOverTlsIsFollowedOnlyWhenItKeepsTheScheme) {
  TTempDir keys, mirror;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server;
  server.Serve("/a", HttpResponse("HTTP/1.1 301 Moved", "", {"Location: https://localhost/a/"}));
  server.Serve("/a/", OkResponse(""));
  server.Serve("/b", HttpResponse("HTTP/1.1 301 Moved", "", {"Location: http://localhost/b/"}));
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
  // The redirect of /a keeps https and is followed, which gives the second line. That of /b leads
  // to http, so its 301 becomes the crawl's failure and /b/ is not asked for.
  EXPECT_EQ(Crawl("https://localhost/a", mirror.Path(), {.FCaFile = ca.CertFile()}),
            (std::vector<std::string>{">> /a", ">> /a/"}));
  EXPECT_TRUE(FFailures.empty());
  EXPECT_EQ(Crawl("https://localhost/b", mirror.Path(), {.FCaFile = ca.CertFile()}), std::vector<std::string>{">> /b"});
  EXPECT_EQ(FFailures, std::vector<std::string>{"HTTP/1.1 301 Moved"});
}

}  // namespace
