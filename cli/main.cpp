// pelmor-cli: one crawl, exactly as the GO button runs it, without a window.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_window.h"
#include "cli/password_prompt.h"
#include "crawl/crawl_control.h"
#include "crawl/crawl_notes.h"
#include "front/start_up.h"
#include "http/source_address.h"
#include "platform/crawl_error.h"
#include "platform/visible_text.h"
#include "platform/winsock.h"

namespace {

std::string ProgressText(const TCrawlProgress& p) {
  return "pages " + std::to_string(p.FPagesListed.load()) + ", fetched " +
         std::to_string(p.FFilesFetched.load()) + ", current " +
         std::to_string(p.FFilesCurrent.load()) + ", " + ByteSizeText(p.FBytesWritten.load());
}

constexpr int KProgressTickMs = 100;
// How late a log line may reach stdout: the window's panes show theirs at the same pace.
constexpr int KLogFlushMs = 30;

// Plays the window's thread: Ctrl-C becomes a click on STOP, the progress line is redrawn,
// and the end of the crawl wakes it at once.
int RunOneCrawl(const TCommandLine& line, const std::string& mirrorRoot) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // Blocked before any thread starts, so it only ever arrives through the signalfd below.
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  const int interruptFd = signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
  const bool showProgress = isatty(STDERR_FILENO);

  TCliWindow window(line.FShowConsole);
  std::printf("%s\n", MirrorNote(mirrorRoot).c_str());
  std::fflush(stdout);
  TCrawlControl control(window, mirrorRoot);
  ApplyCrawlSettings(line, control);
  control.FormCreate();
  control.Button1Click(*line.FSource);
  int interrupts = 0;
  auto progressDrawn = std::chrono::steady_clock::now();
  while (control.State() != csIdle) {
    pollfd fds[2] = {{window.EndFd(), POLLIN, 0}, {interruptFd, POLLIN, 0}};
    poll(fds, interruptFd < 0 ? 1 : 2, KLogFlushMs);
    window.FlushLog();
    signalfd_siginfo info;
    if (interruptFd >= 0 && read(interruptFd, &info, sizeof info) == sizeof info) {
      ++interrupts;
      // Not a click: the crawl may have ended since the loop looked, and a click would
      // start it again.
      control.Interrupt();
    }
    const auto now = std::chrono::steady_clock::now();
    if (showProgress && now - progressDrawn >= std::chrono::milliseconds(KProgressTickMs)) {
      window.ShowProgress(ProgressText(control.Progress()));
      progressDrawn = now;
    }
  }
  if (interruptFd >= 0) close(interruptFd);
  control.WaitForWorker();
  window.FlushLog();
  window.ShowProgress({});
  const auto failure = window.Failure();
  if (failure) {
    Say(TFrontEnd::Cli, VisibleText(*failure));
    if (const auto hint = window.FailureHint(); !hint.empty()) Say(TFrontEnd::Cli, VisibleText(hint));
  }
  const TCrawlSummary summary = SummaryOf(control.Progress());
  // The summary last, whatever ended the crawl, so a script finds it on the last line of
  // stderr; only a slow crawl with the defaults adds a line after it, on how to make the next
  // one faster.
  for (const std::string& text : SummaryLines(summary)) Say(TFrontEnd::Cli, text);
  if (failure || summary.FFilesFailed > 0) return 1;
  return interrupts > 0 ? 130 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine line;
  if (const auto done = StartUp(TFrontEnd::Cli, argc, argv, line)) return *done;
  // A source that cannot be read is the user's to mend, as a usage error is: said before
  // anything is made on disk.
  try {
    ParseSourceAddress(*line.FSource);
  } catch (const ECrawlError& e) {
    Say(TFrontEnd::Cli, VisibleText(e.Message()));
    return 2;
  }
  const auto mirrorRoot = MirrorRootOf(TFrontEnd::Cli, line);
  if (!mirrorRoot) return 1;
  const auto askOnTerminal = [](const std::string& user) -> std::optional<std::string> {
    return AskPasswordOnTerminal("Password for " + VisibleText(user) + ": ");
  };
  if (const auto failed = TakeLogin(TFrontEnd::Cli, line, *line.FSource, askOnTerminal)) return *failed;
  ws::Startup(0x0101);
  return RunOneCrawl(line, *mirrorRoot);
}
