// The built pelmor-cli, run as a user runs it.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

using namespace std::chrono_literals;

TRunResult Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PELMOR_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

TEST(PelmorCli, PrintsTheLogOnStdoutAndExitsZero) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.Serve("/m/", OkResponse("<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"));
  server.Serve("/m/f?rev=1.1", OkResponse("body"));
  TTempDir mirror;
  auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStderr;
  EXPECT_EQ(run.FStdout, ">> /m/\n>> /m/f?rev=1.1\n");
  EXPECT_EQ(run.FStderr, "");
  run = Cli({"--mirror-root", mirror.Path() + "/", "--console", "http://127.0.0.1/m/"});
  EXPECT_EQ(run.FStdout, ">> /m/\n-- " + mirror.Path() + "/m/f\n");
  EXPECT_EQ(run.FStderr, "HTTP/1.1 200 OK\nConnection: close\nContent-Type: text/html\n");
}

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
  EXPECT_EQ(run.FStderr, "pelmor-cli: impossible de cr\xC3\xA9" "er le fichier " + mirror.Path() + "/d/x\n");
  const auto refused = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.9/x/"});
  EXPECT_EQ(refused.FExitCode, 1);
  EXPECT_EQ(refused.FStdout, "");
  EXPECT_EQ(refused.FStderr, "pelmor-cli: connexion impossible(WINSOCK #10061)\n");
}

TEST(PelmorCli, ExplainsAServerThatRefusesDownloadsAfterItsStatusLine) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_PEER_RECORDING(PeerDir("viewvc-1.1.32"));
  TSampleServer server(TSampleServer::TMode::Replay, PeerDir("viewvc-1.1.32").string());
  TTempDir mirror;
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.2/cgi-bin/viewvc.cgi/mod/"});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStderr,
            "pelmor-cli: HTTP/1.1 403 Forbidden\n"
            "pelmor-cli: The server refuses to send file contents: its download view is switched off, so no "
            "tool can mirror this repository from it.\n");
  EXPECT_TRUE(std::filesystem::is_empty(mirror.Path()));
}

TEST(PelmorCli, TrustsTheAuthorityOfCaFileAndSendsAHostLineWhenAsked) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir keys, mirror;
  TTestCa ca(keys.Path(), "Pelmor Test Authority");
  const auto certificate = ca.Issue("localhost", {"DNS:localhost"});
  TScriptServer server;
  server.Serve("/m/", OkResponse(""));
  TTlsFrontDoor door(certificate.FCertFile, certificate.FKeyFile);
  const auto unknown = Cli({"--mirror-root", mirror.Path(), "https://localhost/m/"});
  EXPECT_EQ(unknown.FExitCode, 1);
  EXPECT_EQ(unknown.FStderr, "pelmor-cli: the certificate of localhost comes from an unknown authority\n");
  const auto trusted = Cli({"--mirror-root", mirror.Path(), "--ca-file", ca.CertFile(), "https://localhost/m/"});
  EXPECT_EQ(trusted.FExitCode, 0) << trusted.FStderr;
  EXPECT_EQ(trusted.FStdout, ">> /m/\n");
  const auto plain = Cli({"--mirror-root", mirror.Path(), "--host-header", "http://localhost/m/"});
  EXPECT_EQ(plain.FExitCode, 0) << plain.FStderr;
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /m/ HTTP/1.0\r\nHost: localhost\r\n\r\n",
                                                         "GET /m/ HTTP/1.0\r\nHost: localhost\r\n\r\n"}));
}

TEST(PelmorCli, RejectsBadUsageWithStatusTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--bogus", "x"}, {"a", "b"}, {"--mirror-root"}, {"--ca-file"}}) {
    const auto run = Cli(args);
    EXPECT_EQ(run.FExitCode, 2);
    EXPECT_NE(run.FStderr.find("Usage: pelmor-cli"), std::string::npos);
  }
  const auto help = Cli({"--help"});
  EXPECT_EQ(help.FExitCode, 0);
  EXPECT_NE(help.FStdout.find("--mirror-root"), std::string::npos);
  EXPECT_EQ(Cli({"--version"}).FStdout.rfind("pelmor-cli ", 0), 0u);
}

TEST(PelmorCli, CtrlCIsAStopRequestAndExits130) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.Serve("/loop/", OkResponse("<a name=\"me\" href=\"\">\n"));
  TTempDir mirror;
  const std::string out = mirror.Path() + "/out.log";
  TBackgroundProgram cli({PELMOR_CLI_PATH, "--mirror-root", mirror.Path(), "http://127.0.0.1/loop/"}, out);
  ASSERT_TRUE(server.WaitForRequests(3, 10s));
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(10s), 130);
  EXPECT_EQ(ReadFileBytes(out).rfind(">> /loop/\n", 0), 0u);
}

}  // namespace

namespace {

// Runs pelmor-cli with stderr on a terminal (a pty) and stdout on a pipe; returns both.
std::pair<std::string, std::string> RunOnTerminal(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(out[1], 1);
    std::vector<std::string> argv = {PELMOR_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(out[1]);
  std::string onTerminal, onStdout;
  char chunk[4096];
  for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) onTerminal.append(chunk, static_cast<std::size_t>(n));
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) onStdout.append(chunk, static_cast<std::size_t>(n));
  close(terminal);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {onTerminal, onStdout};
}

TEST(PelmorCli, DrawsAProgressLineOnlyOnATerminal) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  TScriptedReply slow{head + "<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"};
  slow.FStallAfter = slow.FBytes.size();
  server.SetStallTime(400ms);
  server.Serve("/m/", slow);
  server.Serve("/m/f?rev=1.1", OkResponse("12345"));
  TTempDir mirror;
  const auto [terminal, out] = RunOnTerminal({"--mirror-root", mirror.Path(), "http://127.0.0.1/m/"});
  EXPECT_EQ(out, ">> /m/\n>> /m/f?rev=1.1\n");
  EXPECT_NE(terminal.find("pages 0, fetched 0, current 0, 0 bytes"), std::string::npos) << terminal;
  // The line is wiped before the program ends, so the terminal is left clean.
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1b[K") << terminal;
}

}  // namespace
