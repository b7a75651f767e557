// Programs the tests start as a user would: the built pelmor-cli, the sample server.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct TRunResult {
  int FExitCode = -1;  // -1 when it was killed by a signal or did not end in time
  std::string FStdout;
  std::string FStderr;
};

// Runs a program to its end (killed after `timeout`) and collects its output.
TRunResult RunProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs a program on a terminal (a pseudo-terminal) of its own, its stdin, stdout and stderr
// on it; once the terminal shows `prompt`, types `answer` there. What the terminal showed,
// and the exit code (-1 when it was killed by a signal or did not end within `timeout`).
std::pair<std::string, int> RunAnsweringOnATerminal(const std::vector<std::string>& argv, const std::string& prompt,
                                                    const std::string& answer,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program running in the background, stopped (SIGTERM, then SIGKILL) when destroyed.
class TBackgroundProgram {
public:
  // Starts it with its output going to `logFile` (or /dev/null); throws std::runtime_error.
  explicit TBackgroundProgram(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");
  ~TBackgroundProgram();
  TBackgroundProgram(const TBackgroundProgram&) = delete;
  TBackgroundProgram& operator=(const TBackgroundProgram&) = delete;

  int Pid() const { return FPid; }
  // Sends a signal. Never fails.
  void Signal(int signal) const;
  // Waits (at most `timeout`) until no `signal` sent to it is pending any more: the program
  // has taken it, so one sent after this is not merged into it. True when it did.
  bool WaitUntilSignalTaken(int signal, std::chrono::milliseconds timeout) const;
  // Waits for the end, at most `timeout`; the exit code, or -1 (signal or still running).
  int Wait(std::chrono::milliseconds timeout);

private:
  int FPid = -1;
  bool FEnded = false;
  int FStatus = 0;
};

// Waits until something accepts TCP connections at address:port; true when it does in time.
bool WaitForListener(const std::string& address, int port,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The sample server replaying a recording (or serving a site folder) on address:80.
class TSampleServer {
public:
  enum class TMode { Replay, Site };
  TSampleServer(TMode mode, const std::string& folder, const std::string& address = "127.0.0.2",
                const std::string& logFile = "/dev/null");

private:
  TBackgroundProgram FProgram;
};
