// Persistent connections (--keep-alive) against the scripted server: several targets on one
// connection with the HTTP/1.1 request bytes, a kept connection the server closes (one retry,
// never two), the answers after which a connection is not kept, and a kept connection with
// bytes waiting on it, which is not idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <poll.h>

#include "crawl/crawl_control.h"
#include "http/request.h"
#include "http/resolve.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/response_body.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

namespace fs = std::filesystem;

// An HTTP/1.1 answer whose body ends at its Content-Length.
std::string Framed(const std::string& body, const std::vector<std::string>& more = {}) {
  // The length counts the body alone, so bytes a caller appends to the finished answer lie outside
  // the frame; the stray byte case below depends on that.
  std::vector<std::string> headers = {"Content-Length: " + std::to_string(body.size())};
  headers.insert(headers.end(), more.begin(), more.end());
  return HttpResponse("HTTP/1.1 200 OK", body, headers);
}

// An HTTP/1.1 answer whose body comes in chunks of up to 7 bytes, one with an extension,
// and a trailer line.
std::string Chunked(const std::string& body) {
  // KFileA has 60 bytes, so it goes out as eight chunks of 7 and one of 4. The first begins
  // "7;first", and the chunk of size 0 is followed by the trailer line.
  std::string chunks;
  for (std::size_t at = 0; at < body.size(); at += 7) {
    // substr stops at the end of the body, so the last piece may be shorter, and its size line is
    // taken from the piece rather than from the constant 7.
    const std::string piece = body.substr(at, 7);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunks += std::string(size) + (at == 0 ? ";first" : "") + "\r\n" + piece + "\r\n";
  }
  // No Content-Length is given here, so the reader has to find the end through the chunk of size 0
  // and must also consume the trailer, or its bytes would be left on the connection for the next
  // answer.
  return HttpResponse("HTTP/1.1 200 OK", chunks + "0\r\nX-Checked: yes\r\n\r\n", {"Transfer-Encoding: chunked"});
}

const std::string KListing = ViewCvsFileRow("a.c", "1.1") + ViewCvsFileRow("b.c", "1.2");
const std::string KFileA = "int a;\n/* the first file, long enough for several chunks */\n";
const std::string KFileB = "int b;\n";

class KeepAlive : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // One crawl of `source`; true when it ended within the time.
  bool Crawl(const std::string& source, bool keepAlive) {
    // Set before the click, so the crawl that the click starts already runs with the option.
    FControl.SetKeepAlive(keepAlive);
    FControl.Button1Click(source);
    return WaitForIdle(FControl);
  }

  std::string Mirrored(const std::string& path) const {
    const fs::path file = FMirror.Path() + path;
    return fs::exists(file) ? ReadFileBytes(file) : "<none>";
  }

  TTempDir FMirror;
  TRecordingWindow FWindow;
  // Declared last because it is built from the window and the mirror path; it is also destroyed
  // first, while both still exist.
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

// The whole bytes of every request, listing and files, with one connection or four, kept or
// not: those of a crawl with none of the options of proxies, logins, compression or retries.
TEST_F(KeepAlive, EachRequestIsByteForByteTheSameWithOneConnectionOrMany) {
  TScriptServer server;
  server.AnswerConcurrently();
  server.KeepConnectionsOpen();
  server.Serve("/r/", Framed(KListing));
  server.Serve("/r/a.c?rev=1.1", Framed(KFileA));
  server.Serve("/r/b.c?rev=1.2", Chunked(KFileB));
  for (const int connections : {1, 4})
    for (const bool keepAlive : {false, true}) {
      SCOPED_TRACE(std::to_string(connections) + (keepAlive ? " kept connections" : " connections, one per target"));
      fs::remove_all(FMirror.Path() + "/r");
      const std::size_t before = server.Requests().size();
      FControl.SetConnections(connections);
      ASSERT_TRUE(Crawl("http://127.0.0.1/r/", keepAlive));
      EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
      const auto all = server.Requests();
      const std::multiset<std::string> requests(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      const std::string head = keepAlive ? " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : " HTTP/1.0\r\n\r\n";
      EXPECT_EQ(requests, (std::multiset<std::string>{"GET /r/" + head, "GET /r/a.c?rev=1.1" + head,
                                                      "GET /r/b.c?rev=1.2" + head}));
      EXPECT_EQ(Mirrored("/r/a.c"), KFileA);
      EXPECT_EQ(Mirrored("/r/b.c"), KFileB);
    }
}

TEST_F(KeepAlive, ServesEveryTargetOnOneConnectionWithHttp11Requests) {
  TScriptServer server;
  server.KeepConnectionsOpen();
  // Chunked and framed answers are mixed on purpose: the connection can carry on only if the end
  // of either kind is found exactly.
  server.Serve("/r/", Chunked(KListing));
  server.Serve("/r/a.c?rev=1.1", Chunked(KFileA));
  server.Serve("/r/b.c?rev=1.2", Framed(KFileB));
  ASSERT_TRUE(Crawl("http://127.0.0.1/r/", true));
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
  EXPECT_EQ(server.Accepts(), 1);
  // The listing names a.c first, yet b.c is asked for first: the expected order takes the rows
  // from the last to the first.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /r/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                                         "GET /r/b.c?rev=1.2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                                         "GET /r/a.c?rev=1.1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}));
  // Equal bytes show that size lines, the extension and the trailer did not end up in the file.
  EXPECT_EQ(Mirrored("/r/a.c"), KFileA);
  EXPECT_EQ(Mirrored("/r/b.c"), KFileB);

  // Without the option: HTTP/1.0, a connection per target, the same mirror.
  TTempDir plainMirror;
  TRecordingWindow plainWindow;
  TCrawlControl plain(plainWindow, plainMirror.Path());
  plain.Button1Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle(plain));
  // One connection from the kept crawl plus three from this one, for the listing and two files.
  EXPECT_EQ(server.Accepts(), 4);
  // Index 3 is the first request after the three of the kept crawl.
  EXPECT_EQ(server.Requests().at(3), "GET /r/ HTTP/1.0\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(plainMirror.Path() + "/r/a.c"), KFileA);
  EXPECT_EQ(plainWindow.Log(), FWindow.Log());
}

TEST_F(KeepAlive, AConnectionIsOpenedOnlyWhenNoKeptOneIsIdle) {
  // Three branches, each a chain of three listings that also name files. The server answers
  // the three branch listings only once all three have been asked for, so three connections
  // must be open; after that no more than three requests are ever in flight, and on the
  // second crawl, where every file is current, each listing must go on a connection already
  // open, whichever thread takes it.
  TScriptServer server;
  server.AnswerConcurrently();
  server.KeepConnectionsOpen();
  const std::vector<std::string> branches = {"/r/a/", "/r/b/", "/r/c/"};
  server.AnswerTogether(branches);
  const auto files = [](const std::string& tag) {
    std::string rows;
    for (const char* name : {"f1.c", "f2.c", "f3.c", "f4.c"}) rows += ViewCvsFileRow(tag + name, "1.1");
    return rows;
  };
  std::string root;
  for (const auto& branch : branches) {
    const std::string name = branch.substr(3, 1);
    root += "<a name=\"" + name + "\" href=\"" + name + "/\">\n";
    // The next listing comes first on its page: the files are taken before it.
    server.Serve(branch, Framed("<a name=\"d\" href=\"d/\">\n" + files("")));
    server.Serve(branch + "d/", Framed("<a name=\"e\" href=\"e/\">\n" + files("")));
    server.Serve(branch + "d/e/", Framed(files("")));
  }
  server.Serve("/r/", Framed(root));
  server.ServeByDefault(Framed(KFileB));
  FControl.SetConnections(8);
  ASSERT_TRUE(Crawl("http://127.0.0.1/r/", true));
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
  EXPECT_EQ(Mirrored("/r/b/d/e/f3.c"), KFileB);
  EXPECT_EQ(server.Targets().size(), 10u + 36u);

  const int before = server.Accepts();
  ASSERT_TRUE(Crawl("http://127.0.0.1/r/", true));
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
  EXPECT_EQ(server.Targets().size(), 10u + 36u + 10u) << "the second crawl asks for the listings only";
  EXPECT_EQ(server.Accepts() - before, 3);
}

TEST_F(KeepAlive, ASecondStopGivesUpTheDownloadsOnKeptAndFreshConnectionsAlike) {
  TScriptServer server;
  server.AnswerConcurrently();
  server.KeepConnectionsOpen();
  server.Serve("/r/",
               Framed(ViewCvsFileRow("a.c", "1.1") + ViewCvsFileRow("b.c", "1.1") + ViewCvsFileRow("c.c", "1.1")));
  // Half of each body, then the line is held well past the time the crawl is given.
  TScriptedReply stalled{Framed(KFileA)};
  stalled.FStallAfter = stalled.FBytes.size() - KFileA.size() / 2;
  server.ServeByDefault(stalled);
  FControl.SetConnections(8);
  FControl.SetKeepAlive(true);
  FControl.Button1Click("http://127.0.0.1/r/");
  ASSERT_TRUE(server.WaitForRequests(4, std::chrono::seconds(5)));
  FControl.Button1Click("");
  FControl.Button1Click("");
  ASSERT_TRUE(WaitForIdle(FControl, std::chrono::seconds(5)));
  auto connections = server.ConnectionOfEachRequest();
  std::sort(connections.begin(), connections.end());
  EXPECT_EQ(connections, (std::vector<int>{1, 1, 2, 3})) << "one download on the listing's kept connection";
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
  for (const char* file : {"/r/a.c", "/r/b.c", "/r/c.c"}) EXPECT_EQ(Mirrored(file), "<none>") << file;
  EXPECT_EQ(Mirrored("/r/Pelmor.ini").find(".c="), std::string::npos);
}

TEST_F(KeepAlive, ATlsSessionStaysWithItsConnectionForEveryTarget) {
  TTempDir keys;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server("127.0.0.2");
  server.KeepConnectionsOpen();
  server.Serve("/r/", Chunked(KListing));
  server.Serve("/r/a.c?rev=1.1", Chunked(KFileA));
  server.Serve("/r/b.c?rev=1.2", Framed(KFileB));
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile, "127.0.0.2");
  FControl.SetTransportOptions({.FCaFile = ca.CertFile()});
  ASSERT_TRUE(Crawl("https://localhost/r/", true));
  EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
  EXPECT_EQ(door.Handshakes(), 1);
  EXPECT_EQ(server.Accepts(), 1);
  EXPECT_EQ(server.Requests().at(0), "GET /r/ HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(Mirrored("/r/a.c"), KFileA);
  EXPECT_EQ(Mirrored("/r/b.c"), KFileB);
}

TEST_F(KeepAlive, ARequestAlwaysCarriesTheHostLineOfItsSource) {
  // The port is written only where the source has one, and an IPv6 literal keeps its brackets.
  const struct {
    const char* FListen;
    int FPort;
    const char* FSource;
    const char* FHostLine;
  } cases[] = {
      {"127.0.0.1", 80, "http://127.0.0.1/h/", "Host: 127.0.0.1"},
      {"127.0.0.1", 8080, "http://127.0.0.1:8080/h/", "Host: 127.0.0.1:8080"},
      {"::1", 8081, "http://[::1]:8081/h/", "Host: [::1]:8081"},
  };
  for (const auto& c : cases) {
    TScriptServer server(c.FListen, c.FPort);
    // An empty listing names no targets, so the crawl ends after one request and the whole record
    // can be compared.
    server.Serve("/h/", Framed(""));
    ASSERT_TRUE(Crawl(c.FSource, true));
    EXPECT_EQ(server.Requests(), std::vector<std::string>{std::string("GET /h/ HTTP/1.1\r\n") + c.FHostLine + "\r\n\r\n"});
  }
}

TEST_F(KeepAlive, AKeptConnectionClosedBeforeTheAnswerIsRetriedOnceOnAFreshOne) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    TScriptServer server;
    server.KeepConnectionsOpen();
    server.CloseKeptConnections(1, reset);
    server.Serve("/r/", Framed(ViewCvsFileRow("a.c", "1.1")));
    server.Serve("/r/a.c?rev=1.1", Chunked(KFileA));
    const auto before = FWindow.Log().size();
    ASSERT_TRUE(Crawl("http://127.0.0.1/r/", true));
    EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/r/", "/r/a.c?rev=1.1", "/r/a.c?rev=1.1"}));
    EXPECT_EQ(server.ConnectionOfEachRequest(), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Mirrored("/r/a.c"), KFileA);
    EXPECT_NE(Mirrored("/r/Pelmor.ini").find("a.c=1.1"), std::string::npos);
    const auto log = FWindow.Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
              (std::vector<std::string>{">> /r/", ">> /r/a.c?rev=1.1"}))
        << "a retry writes no second request line";
    fs::remove_all(FMirror.Path() + "/r");
  }
}

TEST_F(KeepAlive, ADownloadThatFailsOnTheFreshConnectionTooFailsAsWithoutTheOption) {
  TScriptedReply closedAtOnce{Chunked(KFileA)};
  closedAtOnce.FCloseAfter = 0;
  TScriptedReply cutBeforeTheLastChunk{Chunked(KFileA)};
  cutBeforeTheLastChunk.FCloseAfter = cutBeforeTheLastChunk.FBytes.find("0\r\nX-Checked");
  for (const TScriptedReply& reply : {closedAtOnce, cutBeforeTheLastChunk}) {
    TTempDir plainMirror;
    TRecordingWindow plainWindow;
    {
      TScriptServer server;
      server.Serve("/r/", Framed(ViewCvsFileRow("a.c", "1.1")));
      server.Serve("/r/a.c?rev=1.1", reply);
      TCrawlControl plain(plainWindow, plainMirror.Path());
      plain.Button1Click("http://127.0.0.1/r/");
      ASSERT_TRUE(WaitForIdle(plain));
    }
    TScriptServer server;
    server.KeepConnectionsOpen();
    server.Serve("/r/", Framed(ViewCvsFileRow("a.c", "1.1")));
    server.Serve("/r/a.c?rev=1.1", reply);
    const auto before = FWindow.Failures().size();
    ASSERT_TRUE(Crawl("http://127.0.0.1/r/", true));
    ASSERT_EQ(plainWindow.Failures().size(), 1u);
    ASSERT_EQ(FWindow.Failures().size(), before + 1);
    EXPECT_EQ(FWindow.Failures().back(), plainWindow.Failures().back());
    // Retried once when nothing of the answer came, never when part of it did.
    const bool retried = !reply.FCloseAfter || *reply.FCloseAfter == 0;
    const std::vector<int> connections = retried ? std::vector<int>{1, 1, 2} : std::vector<int>{1, 1};
    EXPECT_EQ(server.ConnectionOfEachRequest(), connections);
    EXPECT_EQ(Mirrored("/r/a.c"), "<none>");
    EXPECT_EQ(Mirrored("/r/Pelmor.ini").find("a.c"), std::string::npos);
  }
}

TEST_F(KeepAlive, AConnectionIsNotKeptAfterAnAnswerThatDoesNotAllowIt) {
  const struct {
    const char* FName;
    std::string FListing;
    bool FCloses;  // the server closes after this answer, having sent it
    std::vector<int> FConnections;
  } cases[] = {
      {"a framed HTTP/1.1 answer", Framed(ViewCvsFileRow("a.c", "1.1")), false, {1, 1}},
      {"Connection: close", Framed(ViewCvsFileRow("a.c", "1.1"), {"Connection: keep-alive, close"}), false, {1, 2}},
      {"an HTTP/1.0 answer",
       "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(ViewCvsFileRow("a.c", "1.1").size()) + "\r\n\r\n" +
           ViewCvsFileRow("a.c", "1.1"),
       false,
       {1, 2}},
      {"a body that runs to the close", HttpResponse("HTTP/1.1 200 OK", ViewCvsFileRow("a.c", "1.1")), true, {1, 2}},
      {"a stray byte after the body", Framed(ViewCvsFileRow("a.c", "1.1")) + "X", false, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    TScriptServer server;
    server.KeepConnectionsOpen();
    TScriptedReply listing{c.FListing};
    if (c.FCloses) listing.FCloseAfter = c.FListing.size();
    server.Serve("/k/", listing);
    server.Serve("/k/a.c?rev=1.1", Framed(KFileB));
    ASSERT_TRUE(Crawl("http://127.0.0.1/k/", true));
    EXPECT_EQ(FWindow.Failures(), std::vector<std::string>{});
    EXPECT_EQ(server.ConnectionOfEachRequest(), c.FConnections);
    EXPECT_EQ(Mirrored("/k/a.c"), KFileB);
    fs::remove_all(FMirror.Path() + "/k");
  }
}

// Bytes a server sends after an exchange has ended (here a late answer, beyond the first
// body's length, sent once that body was read) are no answer to the next request: a kept
// connection with anything waiting on it is not idle and is not reused, over TLS (where the
// protocol's own records may wait too) as over plain http.
TEST_F(KeepAlive, AKeptConnectionWithBytesWaitingOnItIsNotReused) {
  TTempDir keys;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    TScriptServer server("127.0.0.2");
    server.KeepConnectionsOpen();
    TScriptedReply late{Framed("first") + Framed("LATE")};
    late.FStallAfter = Framed("first").size();
    late.FResumeAfterStall = true;
    server.Serve("/a", late);
    server.Serve("/b", Framed("second"));
    std::optional<TTlsFrontDoor> door;
    if (tls) door.emplace(certificate.FCertFile, certificate.FKeyFile, "127.0.0.2");
    TAbortSignal abort;
    TConnection connection(abort);
    const TServer target = ResolveServer(ParseSourceAddress(tls ? "https://localhost/" : "http://127.0.0.2/"),
                                         {.FCaFile = tls ? ca.CertFile() : "", .FKeepAlive = true}, abort);
    TRecordingWindow log;
    OpenAndRequestPage(connection, target, log, "/a");
    EXPECT_EQ(ReadBody(connection), "first");
    connection.Release();
    ASSERT_TRUE(connection.IsOpen()) << "a framed answer keeps its connection";
    server.EndStall();
    pollfd waiting{connection.Socket(), POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "the late answer never came";

    OpenAndRequestPage(connection, target, log, "/b");
    EXPECT_EQ(ReadBody(connection), "second");
    EXPECT_EQ(server.ConnectionOfEachRequest(), (std::vector<int>{1, 2}));
  }
}

}  // namespace
