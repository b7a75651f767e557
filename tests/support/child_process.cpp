#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// The argument vector of a program to start, made before the fork. A test program has
// threads of its own (its servers), and a child that allocates before it execs can hang for
// good on an allocator lock one of them held at the fork: the sanitizers' allocators are not
// made safe across a fork as the C library's is.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Whether `signal` is pending for process `pid`, as its status file shows it: the set of the
// whole process (a kill) or of its first thread. Not pending when the process is gone.
bool IsPending(int pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // Signals count from 1 and bits from 0: SIGTERM, 15, is bit 14, mask 0x4000.
  const unsigned long long bit = 1ull << (signal - 1);
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
  return false;
}

// End of file and a read error both close the descriptor and set it to -1, which is how the loop
// in RunProgram learns that this output is finished.
void ReadAvailable(int& fd, std::string& into) {
  char chunk[65536];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) {
    into.append(chunk, static_cast<std::size_t>(n));
    return;
  }
  close(fd);
  fd = -1;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  auto args = ArgvOf(argv);  // made before the fork: the child only execs
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  TRunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int fds[2] = {out[0], err[0]};
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    if (p[0].revents) ReadAvailable(fds[0], result.FStdout);
    if (p[1].revents) ReadAvailable(fds[1], result.FStderr);
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  result.FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::pair<std::string, int> RunAnsweringOnATerminal(const std::vector<std::string>& argv, const std::string& prompt,
                                                    const std::string& answer, std::chrono::milliseconds timeout) {
  auto args = ArgvOf(argv);  // made before the fork: the child only execs
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return {{}, -1};
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  std::string shown;
  bool answered = false;
  for (const auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
    pollfd fd{terminal, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the program has ended and closed the terminal
    shown.append(chunk, static_cast<std::size_t>(n));
    if (!answered && shown.find(prompt) != std::string::npos)
      answered = write(terminal, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
  }
  close(terminal);
  // The terminal closes as the program ends, a moment before it can be waited for.
  int status = 0;
  bool ended = false;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !ended && std::chrono::steady_clock::now() < end;) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return {shown, -1};
  }
  return {shown, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TBackgroundProgram::TBackgroundProgram(const std::vector<std::string>& argv, const std::string& logFile) {
  auto args = ArgvOf(argv);  // made before the fork: the child only execs
  FPid = fork();
  if (FPid < 0) throw std::runtime_error("fork");
  if (FPid == 0) {
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(log, 1);
    dup2(log, 2);
    execv(args[0], args.data());
    _exit(127);
  }
}

TBackgroundProgram::~TBackgroundProgram() {
  if (FEnded) return;
  Signal(SIGTERM);
  // Wait also returns -1 for a program that SIGTERM has ended, so FEnded decides whether SIGKILL
  // is still needed.
  if (Wait(std::chrono::seconds(5)) == -1 && !FEnded) {
    Signal(SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

void TBackgroundProgram::Signal(int signal) const {
  if (!FEnded) kill(FPid, signal);
}

bool TBackgroundProgram::WaitUntilSignalTaken(int signal, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (IsPending(FPid, signal)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int TBackgroundProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!FEnded) {
    const pid_t r = waitpid(FPid, &FStatus, WNOHANG);
    if (r == FPid) FEnded = true;
    // The clock is checked after waitpid, so even a timeout of zero notices a child that has
    // already ended.
    if (FEnded || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return FEnded && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
}

bool WaitForListener(const std::string& address, int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt takes a new socket, since the state of one whose connect failed is unspecified.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TSampleServer::TSampleServer(TMode mode, const std::string& folder, const std::string& address,
                             const std::string& logFile)
    : FProgram({PELMOR_SAMPLE_SERVER_PATH, mode == TMode::Replay ? "--replay" : "--root", folder,
                "--listen", address},
               logFile) {
  // FProgram is complete at this point, so its destructor stops the server when this throws.
  if (!WaitForListener(address, 80)) throw std::runtime_error("the sample server did not start");
}
