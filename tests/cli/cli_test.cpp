// The built pelmor-cli, run as a user runs it.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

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
  const std::string mirrorLine = "== mirror folder " + mirror.Path() + "\n";
  EXPECT_EQ(run.FStdout, mirrorLine + ">> /m/\n>> /m/f?rev=1.1\n");
  EXPECT_EQ(run.FStderr, "");
  // Options may come after the source, as with any GNU program.
  run = Cli({"http://127.0.0.1/m/", "--mirror-root=" + mirror.Path() + "/", "--console"});
  EXPECT_EQ(run.FStdout, mirrorLine + ">> /m/\n-- " + mirror.Path() + "/m/f\n");
  EXPECT_EQ(run.FStderr, "HTTP/1.1 200 OK\nConnection: close\nContent-Type: text/html\n");
}

TEST(PelmorCli, ReportsAFailureOnStderrInUtf8AndExitsOne) {
  REQUIRE_PRIVATE_NETWORK();
  TTempDir mirror;
  TScriptServer server;
  server.Serve("/d/", OkResponse("<a name=\"x\" href=\"x/?rev=1\">\n"));
  server.Serve("/d/x/?rev=1", OkResponse("x"));
  const auto run = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.1/d/"});
  EXPECT_EQ(run.FExitCode, 1);
  EXPECT_EQ(run.FStderr, "pelmor-cli: impossible de cr\xC3\xA9" "er le fichier " + mirror.Path() + "/d/x/\n");
  const auto refused = Cli({"--mirror-root", mirror.Path(), "http://127.0.0.9/x/"});
  EXPECT_EQ(refused.FExitCode, 1);
  EXPECT_EQ(refused.FStdout, "== mirror folder " + mirror.Path() + "\n");
  EXPECT_EQ(refused.FStderr, "pelmor-cli: connexion impossible(WINSOCK #10061)\n");
}

TEST(PelmorCli, RejectsBadUsageWithStatusTwo) {
  struct TCase {
    std::vector<std::string> FArgs;
    std::string FMessage;
  };
  const TCase cases[] = {
      {{}, "no SOURCE given"},
      {{"--bogus", "x"}, "unknown option --bogus"},
      {{"-z", "x"}, "unknown option -z"},
      {{"a", "b"}, "only one SOURCE may be given"},
      {{"x", "--mirror-root"}, "--mirror-root needs a value"},
      {{"--console=yes", "x"}, "--console takes no value"},
      {{"--mirror-root=/tmp", "--keep-going"}, "no SOURCE given"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.FArgs));
    const auto run = Cli(c.FArgs);
    EXPECT_EQ(run.FExitCode, 2);
    EXPECT_EQ(run.FStderr.rfind("pelmor-cli: " + c.FMessage + "\nUsage: pelmor-cli", 0), 0u) << run.FStderr;
    EXPECT_EQ(run.FStdout, "");
  }
}

// --help lists every option, in both programs; the window's needs no display.
TEST(PelmorCli, HelpAndVersionOfBothProgramsNeedNoDisplay) {
  std::vector<std::string> programs = {PELMOR_CLI_PATH};
#ifdef PELMOR_WINDOW_PATH
  programs.push_back(PELMOR_WINDOW_PATH);
#endif
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::vector<std::string> noDisplay = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                "-u", "QT_QPA_PLATFORM", program};
    auto argv = noDisplay;
    argv.push_back("--help");
    const auto help = RunProgram(argv);
    EXPECT_EQ(help.FExitCode, 0) << help.FStderr;
    for (const char* option : {"--mirror-root DIR", "--keep-going", "--help", "--version"})
      EXPECT_NE(help.FStdout.find(option), std::string::npos) << option;
    const bool cli = program == PELMOR_CLI_PATH;
    EXPECT_EQ(help.FStdout.find("--console") != std::string::npos, cli);
    argv = noDisplay;
    argv.push_back("--version");
    const auto version = RunProgram(argv);
    EXPECT_EQ(version.FExitCode, 0);
    EXPECT_EQ(version.FStdout, std::string(cli ? "pelmor-cli " : "pelmor ") + PELMOR_VERSION + "\n");
  }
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
  EXPECT_EQ(ReadFileBytes(out).rfind("== mirror folder " + mirror.Path() + "\n>> /loop/\n", 0), 0u);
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
  EXPECT_EQ(out, "== mirror folder " + mirror.Path() + "\n>> /m/\n>> /m/f?rev=1.1\n");
  EXPECT_NE(terminal.find("pages 0, fetched 0, current 0, 0 bytes"), std::string::npos) << terminal;
  // The line is wiped before the program ends, so the terminal is left clean.
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1b[K") << terminal;
}

}  // namespace
