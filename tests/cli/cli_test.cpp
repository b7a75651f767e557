// The built pelmor-cli, run as a user runs it.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "crawl/crawl_notes.h"
#include "crawl/failure_hints.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

using namespace std::chrono_literals;

// Puts the program's path in front of `args` as argv[0] and waits for the run to end. The result
// keeps stdout, stderr and the exit status apart, so the tests below can say on which stream each
// line belongs.
TRunResult Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PELMOR_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// A listing row of a file at a revision, as the viewer writes it.
std::string FileRow(const std::string& name, const std::string& rev) {
  // The name is both the anchor and the relative link: FileRow("a", "1.1") in the listing of /m/
  // leads to a request for /m/a?rev=1.1, without the "&x". Nothing is escaped, so a name must hold
  // no quote.
  return "<a name=\"" + name + "\"\nhref=\"" + name + "?rev=" + rev + "&x\">\n";
}

// The line that explains a failed file, as the log shows it under the file's "!! " line.
std::string Explained(const std::string& message) {
  // Takes the text from the same FailureHint the crawler's sources provide, so a reworded hint
  // needs no change here; what the tests pin is where the line stands. The kind is fixed to File,
  // so this does not suit a listing that failed.
  return "   " + FailureHint({.FMessage = message, .FKind = TTargetKind::File}) + "\n";
}

// The summary, without the time it took: the last line of stderr.
std::string SummaryOf(const TRunResult& run) {
  const std::string& err = run.FStderr;
  // The search starts before the final newline, so it finds the one that ends the line before.
  // With a single line there is none, and the whole text is taken.
  const auto start = err.rfind('\n', err.size() - 2);
  const std::string last = err.substr(start == std::string::npos ? 0 : start + 1);
  // The counts are themselves parted by ", ", so only the last one is cut at: "..., 1 listing
  // read, TIME" keeps everything up to "read". A caller must be sure the summary is the last line,
  // since a line printed after it would be returned in its place.
  return last.substr(0, last.rfind(", "));
}

// Two crawls into one mirror: the first fetches the file, the second finds it current and asks for
// the listing alone.
TEST(PelmorCli, PrintsTheLogOnStdoutAndExitsZero) {
  REQUIRE_PRIVATE_NETWORK();
  // The sources in these tests mostly name no port, so the script server has to answer on port 80
  // of 127.0.0.1.
  TScriptServer server;
  server.Serve("/m/", OkResponse("<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"));
  server.Serve("/m/f?rev=1.1", OkResponse("body"));
  TTempDir mirror;
  auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
  const std::string mirrorLine = "== mirror folder " + mirror.Path() + "\n";
  EXPECT_EQ(run.FStdout, mirrorLine + ">> /m/\n>> /m/f?rev=1.1\n");
  // stderr holds the summary alone.
  EXPECT_EQ(SummaryOf(run), "pelmor-cli: done: 1 file fetched (4 bytes), 0 current, 0 refused, 0 failed, 1 listing read");
  // SummaryOf looks at the last line only; counting the newlines is what shows that no other line
  // came before it.
  EXPECT_EQ(std::count(run.FStderr.begin(), run.FStderr.end(), '\n'), 1);
  // Options may come after the source, as with any GNU program.
  run = Cli({"http://127.0.0.1/m/", "--mirror-root=" + mirror.Path() + "/", "--console"});
  // The "-- " line names the local file instead of a request, and the mirror folder is printed
  // without the slash that the option's value ended with.
  EXPECT_EQ(run.FStdout, mirrorLine + ">> /m/\n-- " + mirror.Path() + "/m/f\n");
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with";
  // the tests use this form throughout. One response head directly followed by the summary also
  // shows that the current file was not requested again.
  EXPECT_EQ(run.FStderr.rfind("HTTP/1.1 200 OK\nConnection: close\nContent-Type: text/html\npelmor-cli: done: ", 0), 0u);
}

// The log reaches stdout in bursts; on one stream with the heads (a terminal, `2>&1`) each
// head still follows the line of its request, and the summary comes after every log line.
TEST(PelmorCli, HeadsAndSummaryFollowTheLogLinesBeforeThem) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  std::string rows;
  for (const std::string name : {"a", "b", "c"}) {
    rows += FileRow(name, "1.1");
    server.Serve("/m/" + name + "?rev=1.1", HttpResponse("HTTP/1.1 200 File " + name, "body"));
  }
  // Each reply has its own reason phrase, so a head in the log can be matched to the request it
  // answers.
  server.Serve("/m/", HttpResponse("HTTP/1.1 200 Listing", rows));
  TTempDir mirror;
  // The log lies beside the mirror folder, not in it, so the crawl's files and the test's own
  // never mix.
  const std::string log = mirror.Path() + "/both.log";
  TBackgroundProgram cli({PELMOR_CLI_PATH, "--console", "--mirror-root", mirror.Path() + "/mirror",
                          "http://127.0.0.1/m/"},
                         log);
  ASSERT_EQ(cli.Wait(30s), 0) << ReadFileBytes(log);
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(log));
  // Keeps the request lines, the status lines and the program's own messages. The other header
  // lines and the "== mirror folder" line say nothing about the order and are dropped.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(">> ") || line.starts_with("HTTP/1.1 200 ") || line.starts_with("pelmor-cli: "))
      lines.push_back(line);
  // The files come in the reverse of their order in the listing: rows a, b, c are asked for as c,
  // b, a.
  const std::vector<std::string> expected = {
      ">> /m/",           "HTTP/1.1 200 Listing",   ">> /m/c?rev=1.1", "HTTP/1.1 200 File c",
      ">> /m/b?rev=1.1", "HTTP/1.1 200 File b",    ">> /m/a?rev=1.1", "HTTP/1.1 200 File a"};
  // Must be an ASSERT: std::equal below reads as many elements of `lines` as `expected` has, and
  // back() needs at least one. The extra line is the summary.
  ASSERT_EQ(lines.size(), expected.size() + 1) << ReadFileBytes(log);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin())) << ReadFileBytes(log);
  EXPECT_TRUE(lines.back().starts_with("pelmor-cli: done: 3 files fetched")) << lines.back();
}

// Holds the three file replies open together and reads from the server how many requests
// overlapped; the log and one body then show that nothing was lost or mixed up.
TEST(PelmorCli, ConnectionsSetsHowManyTargetsAreInFlightAtOnce) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.AnswerConcurrently();
  // Each file is held a while, so three connections have all three in flight at once.
  server.SetStallTime(500ms);
  std::string rows;
  for (const std::string name : {"a", "b", "c"}) {
    rows += "<a name=\"" + name + "\"\nhref=\"" + name + "?rev=1.1&x\">\n";
    TScriptedReply held{OkResponse("body " + name)};
    // The stall comes after the last byte of the reply, so the body is complete while its
    // connection is still held.
    held.FStallAfter = held.FBytes.size();
    server.Serve("/m/" + name + "?rev=1.1", held);
  }
  server.Serve("/m/", OkResponse(rows));
  TTempDir mirror;
  const auto run = Cli({"--connections", "3", "--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
  // The listing has to be read before any file is known, so the three requests that overlap are
  // those of the files.
  EXPECT_EQ(server.MostAtOnce(), 3);
  std::vector<std::string> lines;
  std::istringstream out(run.FStdout);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // With three requests at once the order of their log lines is not fixed, so both sides are
  // compared sorted. "==" sorts before ">>", which keeps the mirror line first.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"== mirror folder " + mirror.Path(), ">> /m/", ">> /m/a?rev=1.1",
                                             ">> /m/b?rev=1.1", ">> /m/c?rev=1.1"}));
  // Each body names its file, so a reply written under another connection's name would show here.
  EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/c"), "body c");
}

// --retries and --wait reach the crawl: a 503 that asks for no wait is tried again.
TEST(PelmorCli, RetriesMakeARequestAgainAfterA503) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.Serve("/m/", OkResponse("<a name=\"a\"\nhref=\"a?rev=1.1&x\">\n"));
  // The same target answers 503 the first time and 200 the second, so one retry of the two allowed
  // is enough and the crawl still exits with 0.
  server.ServeInTurn("/m/a?rev=1.1", {HttpResponse("HTTP/1.1 503 Service Unavailable", "busy\n",
                                                   {"Retry-After: 0", "Connection: close"}),
                                      OkResponse("body a")});
  TTempDir mirror;
  const auto run = Cli({"--retries", "2", "--wait", "0.001", "--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
  // The "~~ " line stands between two equal request lines: each attempt is logged anew. "(1 of 2)"
  // counts the retries, not the requests, against the value of --retries.
  EXPECT_NE(run.FStdout.find(">> /m/a?rev=1.1\n~~ /m/a?rev=1.1 - HTTP/1.1 503 Service Unavailable; trying again in "
                             "0 s (1 of 2)\n>> /m/a?rev=1.1\n"),
            std::string::npos)
      << run.FStdout;
  EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/a"), "body a");
}

// Two failures that end a crawl: one on the local disk after the server has answered, one before
// any connection exists.
TEST(PelmorCli, ReportsAFailureOnStderrInUtf8AndExitsOne) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir mirror;
  TScriptServer server;
  // A file where the folder "d" would go: the download cannot be created.
  WriteFileBytes(mirror.Path() + "/d", "a file");
  server.Serve("/d/", OkResponse("<a name=\"x\" href=\"x?rev=1\">\n"));
  server.Serve("/d/x?rev=1", OkResponse("x"));
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/d/"});
  EXPECT_EQ(run.FExitCode, 1);
  // The two bytes C3 A9 are "é" in UTF-8. The literal is split after them because a hex escape
  // takes in every hex digit that follows, and the "e" of "er" is one.
  EXPECT_EQ(run.FStderr.rfind("pelmor-cli: impossible de cr\xC3\xA9" "er le fichier " + mirror.Path() + "/d/x\n", 0), 0u);
  const auto refused = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.9/x/"});
  EXPECT_EQ(refused.FExitCode, 1);
  // No ">> " line: a request is logged only once there is a connection to send it on.
  EXPECT_EQ(refused.FStdout, "== mirror folder " + mirror.Path() + "\n");
  EXPECT_EQ(refused.FStderr.rfind("pelmor-cli: connexion impossible(WINSOCK #10061)\n", 0), 0u);
}

// Replays a recorded ViewVC server that lists the folder but answers 403 for file contents. The
// order on stderr matters: the status line, the explanation, then the summary with "failed".
TEST(PelmorCli, ExplainsAServerThatRefusesDownloadsAfterItsStatusLine) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_PEER_RECORDING(PeerDir("viewvc-1.1.32"));
  TSampleServer server(TSampleServer::TMode::Replay, PeerDir("viewvc-1.1.32").string());
  TTempDir mirror;
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.2/cgi-bin/viewvc.cgi/mod/"});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStderr.rfind(
                "pelmor-cli: HTTP/1.1 403 Forbidden\n"
                "pelmor-cli: The server refuses to send file contents: its download view is switched off, so no "
                "tool can mirror this repository from it.\npelmor-cli: failed: ",
                0),
            0u)
      << run.FStderr;
  // The refusal leaves neither an empty file nor a folder made for it.
  EXPECT_TRUE(std::filesystem::is_empty(mirror.Path()));
}

// A file's page copied as the source, its log or its marked-up text: the crawl says that it is
// no listing, instead of ending with nothing done or saving the page as the file.
TEST(PelmorCli, AViewerFilePageAsTheSourceFailsAsNoListing) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_PEER_RECORDING(PeerDir("viewvc-1.1.32"));
  TSampleServer server(TSampleServer::TMode::Replay, PeerDir("viewvc-1.1.32").string());
  // The second source differs only by its query. The message leaves the query out, so both expect
  // the same text.
  for (const std::string source : {"/cgi-bin/viewvc.cgi/mod/a.c", "/cgi-bin/viewvc.cgi/mod/a.c?view=markup"}) {
    SCOPED_TRACE(source);
    TTempDir mirror;
    const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.2" + source});
    EXPECT_EQ(run.FExitCode, 1);
    EXPECT_EQ(run.FStderr.rfind("pelmor-cli: this ViewVC page is not a directory listing (it lists nothing below "
                                "/cgi-bin/viewvc.cgi/mod/a.c, as a file's page)\n"
                                "pelmor-cli: The source must be the address of a folder's listing",
                                0),
              0u)
        << run.FStderr;
    EXPECT_TRUE(std::filesystem::is_empty(mirror.Path()));
  }
  // The script itself, asked without its "/", lists the repositories: a listing.
  TTempDir mirror;
  // Only the absence of the message is checked, not the exit status: the point is that an address
  // without a final slash is not by itself taken for a file's page.
  const auto roots = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.2/cgi-bin/viewvc.cgi"});
  EXPECT_EQ(roots.FStderr.find("not a directory listing"), std::string::npos) << roots.FStderr;
}

// Four runs against one script server, reached directly on port 80 and through a TLS front on 443:
// unknown authority, wrong scheme, trusted authority, and plain http with a Host line.
TEST(PelmorCli, TrustsTheAuthorityOfCaFileAndSendsAHostLineWhenAsked) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir keys, mirror;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  // The name in the certificate has to match the host in the source, so the https runs use
  // localhost and not 127.0.0.1.
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server;
  server.Serve("/m/", OkResponse(""));
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
  const auto unknown = Cli({"--mirror-root", mirror.Path(), "https://localhost/m/"});
  EXPECT_EQ(unknown.FExitCode, 1);
  // The unknown authority ends the run during the handshake, before a request is sent; the list of
  // requests at the end of the test relies on that.
  EXPECT_EQ(unknown.FStderr.rfind("pelmor-cli: the certificate of localhost comes from an unknown authority\n"
                                  "pelmor-cli: The server's certificate is signed by an authority",
                                  0),
            0u)
      << unknown.FStderr;
  // Where to give it, in both programs.
  EXPECT_NE(unknown.FStderr.find("--ca-file FILE; for the window, start it the same way: pelmor --ca-file FILE."),
            std::string::npos);
  // Plain http to the TLS port: this server drops the connection without a word.
  const auto plain443 = Cli({"--mirror-root", mirror.Path(), "http://localhost:443/m/"});
  // 10054 is the WinSock number for a connection reset by the peer. That alone would not tell a
  // user what to do, so the hint goes by the port as well.
  EXPECT_EQ(plain443.FStderr.rfind("pelmor-cli: erreur de lecture(WINSOCK #10054)\n"
                                   "pelmor-cli: That port seems to speak TLS (https)",
                                   0),
            0u)
      << plain443.FStderr;
  const auto trusted = Cli({"--mirror-root", mirror.Path(), "--ca-file", ca.CertFile(), "https://localhost/m/"});
  EXPECT_EQ(trusted.FExitCode, 0) << trusted.FStderr;
  EXPECT_EQ(trusted.FStdout, "== mirror folder " + mirror.Path() + "\n>> /m/\n");
  const auto plain = Cli({"--mirror-root", mirror.Path(), "--host-header", "http://localhost/m/"});
  EXPECT_EQ(plain.FExitCode, 0) << plain.FStderr;
  // The first line is from the https run, which sends Host without being asked; the second is from
  // plain http, which sends it here because of --host-header. Two entries in all also show that
  // the two failed runs got no request through.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /m/ HTTP/1.0\r\nHost: localhost\r\n\r\n",
                                                         "GET /m/ HTTP/1.0\r\nHost: localhost\r\n\r\n"}));
}

// https to a plain port and plain http to a TLS port: the line under the failure names the
// scheme to try.
TEST(PelmorCli, ASchemeThatDoesNotSuitThePortIsExplained) {
  REQUIRE_PRIVATE_NETWORK();
  // One wrong pairing of scheme and port. FStderr is compared as a prefix, so it may stop in the
  // middle of a hint and leaves out the summary.
  struct TCase {
    const char* FName;
    int FPort;
    std::string FAnswer;  // to any request
    std::string FSource;
    std::string FStderr;  // how it begins
  };
  // The alert is built with an explicit length of 7 because it holds a zero byte, at which a plain
  // C string would end. Not being HTTP, it is shown as the failure itself, with unprintable bytes
  // as \xNN and the printable last one as "F".
  const TCase cases[] = {
      {"TLS to plain", 80, OkResponse(""), "https://127.0.0.1:80/m/",
       "pelmor-cli: the TLS handshake with 127.0.0.1 failed: wrong version number\n"
       "pelmor-cli: That port answers in plain HTTP, not TLS: try the source with http:// instead of https://.\n"},
      // A web server's TLS port answers the request it cannot read with a 400.
      {"plain to TLS, 400", 443,
       HttpResponse("HTTP/1.1 400 Bad Request", "You're speaking plain HTTP to an SSL-enabled server port."),
       "http://127.0.0.1:443/m/",
       "pelmor-cli: HTTP/1.1 400 Bad Request\npelmor-cli: That port seems to speak TLS (https), which a plain "
       "HTTP request cannot reach: try the source with https:// instead of http://.\n"},
      // Other TLS servers answer with an alert record.
      {"plain to TLS, alert", 8443, std::string("\x15\x03\x03\x00\x02\x02\x46", 7), "http://127.0.0.1:8443/m/",
       "pelmor-cli: \\x15\\x03\\x03\\x00\\x02\\x02F\npelmor-cli: That port seems to speak TLS"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // A new server for each case, since the port is part of what is tested. It gives the same
    // answer whatever path is asked.
    TScriptServer server("127.0.0.1", c.FPort);
    server.ServeByDefault(c.FAnswer);
    TTempDir mirror;
    const auto run = Cli({"--mirror-root", mirror.Path(), c.FSource});
    EXPECT_EQ(run.FExitCode, 1);
    EXPECT_EQ(run.FStderr.rfind(c.FStderr, 0), 0u) << run.FStderr;
  }
}

// A source that is no address is the user's to mend: status 2, and nothing made on disk,
// neither the folder named nor the default one.
TEST(PelmorCli, ABadSourceExitsTwoAndMakesNothing) {
  TTempDir home;
  const std::string named = home.Path() + "/named";
  // The default mirror folder is sought under XDG_DATA_HOME, so pointing that into the temporary
  // folder makes a wrongly created default folder visible to the check at the end of the loop.
  const std::vector<std::string> env = {"/usr/bin/env", "XDG_DATA_HOME=" + home.Path() + "/data", PELMOR_CLI_PATH};
  // The first and last cases leave the folder to the default, the two between name one, so both
  // ways of making a folder are covered.
  const struct {
    std::vector<std::string> FArgs;
    std::string FMessage;
  } cases[] = {
      {{"ftp://host/m/"}, "unknown scheme \"ftp\": the source must start with http:// or https://"},
      {{"--mirror-root", named, "http://user:pw@host/m/"},
       "the source holds a user name or password; give the address without them"},
      {{"--mirror-root", named, "http://host:99999/m/"}, "port out of range: \"99999\" (1 to 65535)"},
      {{" "}, "the source names no host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FMessage);
    auto argv = env;
    argv.insert(argv.end(), c.FArgs.begin(), c.FArgs.end());
    const auto run = RunProgram(argv);
    EXPECT_EQ(run.FExitCode, 2);
    // The whole of stderr is compared: unlike a mistake in the options, a bad source is not
    // followed by the usage text.
    EXPECT_EQ(run.FStderr, "pelmor-cli: " + c.FMessage + "\n");
    // Even the "== mirror folder" line is absent, so the source is checked before the folder is
    // announced.
    EXPECT_EQ(run.FStdout, "");
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
  }
}

// Mistakes in the command line itself. None of them reaches a crawl, so no server is needed.
TEST(PelmorCli, RejectsBadUsageWithStatusTwo) {
  struct TCase {
    std::vector<std::string> FArgs;
    std::string FMessage;
  };
  // Number options are tried just outside their range (0 and 17 for 1 to 16, 101 for 0 to 100,
  // 3601 for 0 to 3600) and with text that a lenient parser would let through, such as "4x", "+2"
  // and "1.". Values are given both as "--name value" and "--name=value". An empty --tag has a
  // message of its own, apart from a missing value.
  const TCase cases[] = {
      {{}, "no SOURCE given"},
      {{"--bogus", "x"}, "unknown option --bogus"},
      {{"-z", "x"}, "unknown option -z"},
      {{"a", "b"}, "only one SOURCE may be given"},
      {{"x", "--mirror-root"}, "--mirror-root needs a value"},
      {{"x", "--ca-file"}, "--ca-file needs a value"},
      {{"--console=yes", "x"}, "--console takes no value"},
      {{"--mirror-root=/tmp", "--keep-going"}, "no SOURCE given"},
      {{"x", "--connections"}, "--connections needs a value"},
      {{"--connections", "0", "x"}, "--connections needs a number from 1 to 16"},
      {{"--connections=17", "x"}, "--connections needs a number from 1 to 16"},
      {{"--connections", "4x", "x"}, "--connections needs a number from 1 to 16"},
      {{"--connections=+2", "x"}, "--connections needs a number from 1 to 16"},
      {{"--keep-alive=yes", "x"}, "--keep-alive takes no value"},
      {{"x", "--tag"}, "--tag needs a value"},
      {{"--tag=", "x"}, "--tag needs the name of a branch or tag"},
      {{"--retries", "-1", "x"}, "--retries needs a number from 0 to 100"},
      {{"--retries=101", "x"}, "--retries needs a number from 0 to 100"},
      {{"--retries=2x", "x"}, "--retries needs a number from 0 to 100"},
      {{"--wait", "1.", "x"}, "--wait needs a number of seconds from 0 to 3600, such as 2 or 0.5"},
      {{"--wait=0.0001", "x"}, "--wait needs a number of seconds from 0 to 3600, such as 2 or 0.5"},
      {{"--wait=3601", "x"}, "--wait needs a number of seconds from 0 to 3600, such as 2 or 0.5"},
      {{"--wait=-1", "x"}, "--wait needs a number of seconds from 0 to 3600, such as 2 or 0.5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.FArgs));
    const auto run = Cli(c.FArgs);
    EXPECT_EQ(run.FExitCode, 2);
    // The usage text must follow the message directly; only its beginning is compared, so options
    // can be added without touching these cases.
    EXPECT_EQ(run.FStderr.rfind("pelmor-cli: " + c.FMessage + "\nUsage: pelmor-cli", 0), 0u) << run.FStderr;
    EXPECT_EQ(run.FStdout, "");
  }
}

// --help lists every option, in both programs; the window's needs no display.
TEST(PelmorCli, HelpAndVersionOfBothProgramsNeedNoDisplay) {
  std::vector<std::string> programs = {PELMOR_CLI_PATH};
#ifdef PELMOR_WINDOW_PATH
  // Only when the build defines the window's path; without it the loop covers pelmor-cli alone.
  programs.push_back(PELMOR_WINDOW_PATH);
#endif
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    // env -u removes each variable for the child. QT_QPA_PLATFORM goes too, because it could pick
    // a Qt platform that works without a display and so hide the need for one.
    const std::vector<std::string> noDisplay = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                "-u", "QT_QPA_PLATFORM", program};
    auto argv = noDisplay;
    argv.push_back("--help");
    const auto help = RunProgram(argv);
    EXPECT_EQ(help.FExitCode, 0) << help.FStderr;
    for (const char* option : {"--mirror-root DIR", "--keep-going", "--ca-file FILE", "--host-header", "--keep-alive", "--tag NAME", "--help", "--version"})
      EXPECT_NE(help.FStdout.find(option), std::string::npos) << option;
    const bool cli = program == PELMOR_CLI_PATH;
    // Compared with `cli` instead of plain true: the option has to be listed by pelmor-cli and
    // must be missing from the window's help.
    EXPECT_EQ(help.FStdout.find("--console") != std::string::npos, cli);
    argv = noDisplay;
    argv.push_back("--version");
    const auto version = RunProgram(argv);
    EXPECT_EQ(version.FExitCode, 0);
    EXPECT_EQ(version.FStdout, std::string(cli ? "pelmor-cli " : "pelmor ") + PELMOR_VERSION + "\n");
    EXPECT_NE(help.FStdout.find("Exit status: 0 "), std::string::npos);
    EXPECT_NE(help.FStdout.find("; 2 the command"), std::string::npos) << help.FStdout;
  }
#ifdef PELMOR_WINDOW_PATH
  // The window itself needs one: said in one line, before Qt would abort.
  const auto window = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                  PELMOR_WINDOW_PATH, "http://host/m/"});
  // The same status as a bad command line, since no crawl was started.
  EXPECT_EQ(window.FExitCode, 2);
  EXPECT_EQ(window.FStderr,
            "pelmor: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); pelmor-cli does "
            "the same work from the command line\n");
#endif
}

// One listing whose files are fetched, current, refused and (with --keep-going) failed: a
// 404 and a transfer cut short in the middle, a sub-folder whose listing fails.
TEST(PelmorCli, KeepGoingStepsOverFailedFilesAndCountsEverythingInTheSummary) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  // The rows are worked through from last to first: z, sub/, Pelmor.ini, cut, gone, a. With z
  // before the failures and a after them, the test shows that the crawl goes on to the end.
  server.Serve("/m/", OkResponse(FileRow("a", "1.1") + FileRow("gone", "1.2") + FileRow("cut", "1.3") +
                                 FileRow("Pelmor.ini", "1.1") + "<a name=\"sub\" href=\"sub/\">\n" +
                                 FileRow("z", "1.5")));
  server.Serve("/m/a?rev=1.1", OkResponse("aaaa"));
  server.Serve("/m/gone?rev=1.2", HttpResponse("HTTP/1.1 404 Not Found", "no"));
  // Announces 100 bytes and sends 5, so the transfer ends early although the status was 200.
  server.Serve("/m/cut?rev=1.3", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  // The error page carries a valid row on purpose: the body of a failed listing must not be
  // followed, so "never" may not turn up among the requests.
  server.Serve("/m/sub/", HttpResponse("HTTP/1.1 500 Internal Server Error", FileRow("never", "1.1")));
  server.Serve("/m/z?rev=1.5", OkResponse("zz"));
  TTempDir mirror;
  const std::vector<std::string> args = {"--keep-going", "--mirror-root", mirror.Path(), "http://127.0.0.1/m/"};

  const auto first = Cli(args);
  EXPECT_EQ(first.FExitCode, 1);
  // Pelmor.ini has a "!! " line with no reason and no ">> " line before it: it is refused without
  // being asked for. The failed sub-folder gets no explanation line, while both failed files do.
  EXPECT_EQ(first.FStdout, "== mirror folder " + mirror.Path() + "\n>> /m/\n>> /m/z?rev=1.5\n>> /m/sub/\n"
                           "!! /m/sub/ - HTTP/1.1 500 Internal Server Error\n!! /m/Pelmor.ini?rev=1.1\n"
                           ">> /m/cut?rev=1.3\n!! /m/cut?rev=1.3 - transfert incomplet\n" +
                           Explained("transfert incomplet") + ">> /m/gone?rev=1.2\n"
                           "!! /m/gone?rev=1.2 - HTTP/1.1 404 Not Found\n" + Explained("HTTP/1.1 404 Not Found") +
                           ">> /m/a?rev=1.1\n");
  // The 6 bytes are "aaaa" and "zz". Failed are sub/, cut and gone, and the 5 bytes received of
  // cut are not counted. Only /m/ counts as a listing read, since sub/ answered 500.
  EXPECT_EQ(SummaryOf(first),
            "pelmor-cli: done: 2 files fetched (6 bytes), 0 current, 1 refused, 3 failed, 1 listing read");
  EXPECT_NE(first.FStderr.find("pelmor-cli: 1 target was refused (the \"!! \" lines that name no failure): "),
            std::string::npos) << first.FStderr;
  EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/a"), "aaaa");
  EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/z"), "zz");
  // A transfer cut short leaves nothing under the file's name; otherwise the next crawl could take
  // the fragment for a current file.
  EXPECT_FALSE(std::filesystem::exists(mirror.Path() + "/m/cut"));
  EXPECT_FALSE(std::filesystem::exists(mirror.Path() + "/m/gone"));

  // The next crawl asks again for what failed, and for nothing else.
  server.Serve("/m/cut?rev=1.3", OkResponse("whole"));
  // The server's list goes on growing over both runs, so its length here marks where the second
  // run begins.
  const std::size_t before = server.Targets().size();
  const auto second = Cli(args);
  const auto targets = server.Targets();
  EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<std::ptrdiff_t>(before), targets.end()),
            std::vector<std::string>({"/m/", "/m/sub/", "/m/cut?rev=1.3", "/m/gone?rev=1.2"}));
  // The 5 bytes are "whole". The files a and z are now current; sub/ and gone fail again, so the
  // exit status stays 1.
  EXPECT_EQ(SummaryOf(second),
            "pelmor-cli: done: 1 file fetched (5 bytes), 2 current, 1 refused, 2 failed, 1 listing read");
  EXPECT_EQ(second.FExitCode, 1);
  EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/cut"), "whole");
}

// Without --keep-going the first failure ends the crawl; with it, a server that cannot be
// reached still does. Either way the summary comes last.
TEST(PelmorCli, AFailureThatEndsTheCrawlIsFollowedByTheSummary) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.Serve("/m/", OkResponse(FileRow("a", "1.1") + FileRow("gone", "1.2")));
  server.Serve("/m/gone?rev=1.2", HttpResponse("HTTP/1.1 404 Not Found", "no"));
  TTempDir mirror;
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStderr.rfind("pelmor-cli: HTTP/1.1 404 Not Found\n", 0), 0u) << run.FStderr;
  // "0 failed" is right although the crawl failed: that count is for failures stepped over under
  // --keep-going, while the one that ends the crawl shows in the word "failed:".
  EXPECT_EQ(SummaryOf(run), "pelmor-cli: failed: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, 1 listing read");
  // "gone" is the last row and so is asked for first; the crawl ends there and never gets to "a".
  EXPECT_EQ(server.Targets(), std::vector<std::string>({"/m/", "/m/gone?rev=1.2"}));

  const auto refused = Cli({"--keep-going", "--mirror-root", mirror.Path(), "http://127.0.0.9/x/"});
  EXPECT_EQ(refused.FExitCode, 1);
  EXPECT_EQ(refused.FStderr.rfind("pelmor-cli: connexion impossible(WINSOCK #10061)\n", 0), 0u) << refused.FStderr;
  EXPECT_EQ(SummaryOf(refused), "pelmor-cli: failed: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, 0 listings read");
}

// A server that holds its answer past the slow link limit (a fixed wait before its first
// byte, so the crawl waited at least that long whatever the machine): the line after the
// summary tells of several kept connections.
TEST(PelmorCli, ALongWaitForTheServerIsFollowedByTheWayToAFasterCrawl) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  // Taken from the program's own limit plus a margin, so the wait passes the limit for certain
  // while the test stays as short as it can.
  server.SetStallTime(std::chrono::milliseconds(KSlowLinkMs + 200));
  server.Serve("/m/", AnsweredAfterTheStall(OkResponse("")));
  TTempDir mirror;
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
  const auto summary = run.FStderr.find("pelmor-cli: done: 0 files fetched");
  ASSERT_NE(summary, std::string::npos) << run.FStderr;
  // Starts after the newline that ends the summary line, so what is left is only what the program
  // printed after it. SummaryOf would not do here, because the summary is not the last line.
  const std::string after = run.FStderr.substr(run.FStderr.find('\n', summary) + 1);
  // Only the whole seconds are fixed, since the fraction depends on the machine. A change of
  // KSlowLinkMs that takes the wait out of the range from 5 to 6 seconds needs a change here too.
  EXPECT_EQ(after.rfind("pelmor-cli: this crawl waited 5.", 0), 0u) << run.FStderr;
  EXPECT_NE(after.find("--connections 8 --keep-alive asks for several targets at once"), std::string::npos);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1);
}

// Interrupts a crawl that cannot end by itself and expects an orderly stop, with a summary,
// instead of death by the signal.
TEST(PelmorCli, CtrlCIsAStopRequestAndExits130) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  // A tree without end: every listing has a sub-listing.
  server.ServeByDefault(OkResponse("<a name=\"a\" href=\"a/\">\n"));
  TTempDir mirror;
  const std::string out = mirror.Path() + "/out.log";
  TBackgroundProgram cli({PELMOR_CLI_PATH, "--mirror-root", mirror.Path(), "http://127.0.0.1/loop/"}, out);
  // Three requests prove that the crawl is well under way; a signal sent right after the start
  // could arrive before the program is ready to handle it.
  ASSERT_TRUE(server.WaitForRequests(3, 10s));
  cli.Signal(SIGINT);
  // 130 is 128 plus 2, the number of SIGINT, as shells report an interrupted command.
  EXPECT_EQ(cli.Wait(10s), 130);
  const std::string output = ReadFileBytes(out);
  EXPECT_EQ(output.rfind("== mirror folder " + mirror.Path() + "\n>> /loop/\n", 0), 0u);
  // The match stops before the number of listings read, which depends on how far the crawl got
  // before the signal.
  EXPECT_NE(output.find("\npelmor-cli: stopped: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, "),
            std::string::npos) << output;
}

}  // namespace

// Two crawls want the same mirror folder: one in this process, kept busy by a reply that stalls,
// and pelmor-cli, which must give up instead of waiting.
TEST(PelmorCli, ACrawlOfAMirrorInUseFailsAtOnceAndWritesNothing) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  TScriptedReply stalled{"HTTP/1.1 200 OK\r\n\r\n"};
  // Stalls right after the response head, so the first crawl stays in the middle of its listing.
  stalled.FStallAfter = stalled.FBytes.size();
  server.Serve("/x/", stalled);
  // A working answer for the second crawl: if it were let in, it would succeed and leave m/f
  // behind, which the checks at the end would see.
  server.Serve("/m/f?rev=1.1", OkResponse("body"));
  TTempDir mirror;
  // The window's crawl in this process holds the mirror while pelmor-cli is run on it.
  TRecordingWindow window;
  TCrawlControl control{window, mirror.Path()};
  control.Button1Click("http://127.0.0.1/x/");
  // The request shows that the first crawl is running, and so holds the folder, before pelmor-cli
  // is started.
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/f?rev=1.1"});
  control.Abort();
  // The first crawl has to be over before the checks, so that nothing is still at work when the
  // server and the folder are taken down.
  ASSERT_TRUE(WaitForIdle(control));
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStdout, "== mirror folder " + mirror.Path() + "\n");
  EXPECT_EQ(run.FStderr.rfind("pelmor-cli: another crawl is using the mirror folder " + mirror.Path() +
                                  "; try again once it has ended\n", 0),
            0u)
      << run.FStderr;
  EXPECT_EQ(SummaryOf(run), "pelmor-cli: failed: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, 0 listings read");
  // Only the first crawl's request is there: the folder is claimed before anything is sent to the
  // server.
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/x/"});
  EXPECT_FALSE(std::filesystem::exists(mirror.Path() + "/m"));
}

namespace {

// Runs pelmor-cli with stderr on a terminal (a pty) and stdout on a pipe; returns both.
std::pair<std::string, std::string> RunOnTerminal(const std::vector<std::string>& args) {
  // Made before the fork: the child only execs (see ArgvOf in the test support).
  std::vector<std::string> argv = {PELMOR_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings of `argv`, which must not change from here on. execv finds
  // the end of the list by the null pointer.
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  int terminal = -1;
  // The child starts with the new terminal as its stdin, stdout and stderr; stdout is then moved
  // to the pipe, which leaves stderr on the terminal.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(out[1], 1);
    execv(raw[0], raw.data());
    // Reached only if execv fails. _exit and not exit, so that the copied test process does not
    // run its exit handlers or flush its buffers a second time.
    _exit(127);
  }
  // While this process holds a write end, the pipe never reports its end, and the second read loop
  // below would not finish.
  close(out[1]);
  std::string onTerminal, onStdout;
  char chunk[4096];
  // Once the child's side of the terminal is closed, Linux makes read fail with EIO instead of
  // returning 0, so the loop has to take a negative result as the end too.
  for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) onTerminal.append(chunk, static_cast<std::size_t>(n));
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) onStdout.append(chunk, static_cast<std::size_t>(n));
  close(terminal);
  close(out[0]);
  int status = 0;
  // Reaps the child. Its status is not passed on, so callers judge the run by the two texts alone.
  waitpid(pid, &status, 0);
  return {onTerminal, onStdout};
}

// Gives stderr a terminal and keeps stdout on a pipe: the progress line belongs to the first and
// must leave no trace in the second.
TEST(PelmorCli, DrawsAProgressLineOnlyOnATerminal) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  TScriptedReply slow{head + "<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"};
  // The row is sent and the connection then stays open. The head gives no length, so the listing
  // is not finished until the stall is over, which leaves 400 ms in which the progress line shows
  // "pages 0".
  slow.FStallAfter = slow.FBytes.size();
  server.SetStallTime(400ms);
  server.Serve("/m/", slow);
  server.Serve("/m/f?rev=1.1", OkResponse("12345"));
  TTempDir mirror;
  const auto [terminal, out] = RunOnTerminal({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(out, "== mirror folder " + mirror.Path() + "\n>> /m/\n>> /m/f?rev=1.1\n");
  EXPECT_NE(terminal.find("pages 0, fetched 0, current 0, 0 bytes"), std::string::npos) << terminal;
  // The line is wiped before the summary, so the terminal is left with the summary alone.
  EXPECT_NE(terminal.find("\r\x1b[Kpelmor-cli: done: 1 file fetched (5 bytes)"), std::string::npos) << terminal;
  // No escape sequence after the summary: the progress line is not drawn again once it has been
  // wiped.
  EXPECT_EQ(terminal.find("\x1b", terminal.find("pelmor-cli: done")), std::string::npos) << terminal;
}

// Puts control characters wherever the server has a say: a link, a refused link, a header line and
// a status line. Each has to come out as visible text on both streams.
TEST(PelmorCli, ServerBytesNeverReachTheTerminalAsControls) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  // C2 9B is U+009B in UTF-8, a control character that some terminals obey like ESC [. The literal
  // is split after it because the "2" would otherwise be read as part of the hex escape.
  server.Serve("/m/", HttpResponse("HTTP/1.1 200 OK",
                                   "<a name=\"e\" href=\"e\x1B[2J/\">\n<a name=\"z\" href=\"../e\r?rev=1&x\">\n",
                                   {"X-T: \x1B]0;t\x07\xC2\x9B" "2J"}));
  // Served under the raw bytes: the request carries the link as it stands in the page, and only
  // what is shown to the user is escaped.
  server.Serve("/m/e\x1B[2J/", HttpResponse("HTTP/1.1 404 \x1B[2J\rGone", "no"));
  TTempDir mirror;
  const auto [terminal, out] = RunOnTerminal({"--console", "--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(out, "== mirror folder " + mirror.Path() + "\n>> /m/\n!! /m/../e\\x0D?rev=1&x\n>> /m/e\\x1B[2J/\n");
  EXPECT_NE(terminal.find("X-T: \\x1B]0;t\\x07\\u009B2J"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("pelmor-cli: HTTP/1.1 404 \\x1B[2J\\x0DGone"), std::string::npos) << terminal;
  // What is left once the program's own line ends and progress erasures are taken out
  // holds no control character at all.
  std::string rest = terminal;
  // The program ends its lines with "\n" alone; the terminal driver turns that into "\r\n", which
  // is why the pair is taken out here. A carriage return from the server would stay behind and
  // fail the check.
  for (const std::string own : {"\r\x1b[K", "\r\n"})
    for (auto at = rest.find(own); at != std::string::npos; at = rest.find(own, at)) rest.erase(at, own.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20, so that
    // every accented letter would fail.
    const auto b = static_cast<unsigned char>(rest[i]);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int{b} << " at " << i << " of " << rest;
    if (b == 0xC2 && i + 1 < rest.size()) {
      // U+0080 to U+009F are encoded as C2 80 to C2 9F, so after C2 only a byte above 9F is no
      // control: C2 A0 passes, C2 9B fails.
      EXPECT_GT(static_cast<unsigned char>(rest[i + 1]), 0x9F) << i;
    }
  }
}

}  // namespace
