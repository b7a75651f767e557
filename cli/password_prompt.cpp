/*
 * Reads one line from the controlling terminal with echo off. The terminal is opened first and
 * closed last; within that, an object saves the settings and signal dispositions in globals,
 * silences echo, and restores both when its scope ends, also by exception. The signal handler
 * works from the same globals, so only one prompt may be active at a time.
 */
#include "cli/password_prompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// What a signal handler needs to put the terminal back: set only while echo is off.
int gTerminal = -1;
termios gSaved{};
constexpr int KSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPrevious[std::size(KSignals)];

// The signal is blocked while its own handler runs, so the raise takes effect after the return,
// under the disposition just put back.
void RestoreAndResend(int signal) {
  tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
  for (std::size_t i = 0; i < std::size(KSignals); ++i)
    if (KSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
  raise(signal);
}

// Echo off on the terminal for its life; the settings and signal dispositions put back after.
class TEchoOff {
public:
  explicit TEchoOff(int terminal) {
    if (tcgetattr(terminal, &gSaved) != 0) return;
    // Set after gSaved is filled and before the handlers go in, since the handler reads both. When
    // tcgetattr fails it stays -1 and the destructor does nothing.
    gTerminal = terminal;
    struct sigaction action {};
    action.sa_handler = RestoreAndResend;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(KSignals); ++i) sigaction(KSignals[i], &action, &gPrevious[i]);
    termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Canonical mode leaves erase keys to the terminal, so the read loop sees only the finished
    // line.
    quiet.c_lflag |= ICANON;
    FOn = tcsetattr(terminal, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (gTerminal < 0) return;
    tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    for (std::size_t i = 0; i < std::size(KSignals); ++i) sigaction(KSignals[i], &gPrevious[i], nullptr);
    gTerminal = -1;
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

  bool On() const { return FOn; }

private:
  bool FOn = false;
};

class TTerminal {
public:
  TTerminal() : FFd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TTerminal() {
    if (FFd >= 0) close(FFd);
  }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the prompt is a courtesy: the read below still says what failed
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void FailReading(int error) {
  throw std::runtime_error(std::string("cannot read the password on the terminal: ") + std::strerror(error));
}

}  // namespace

std::string AskPasswordOnTerminal(const std::string& prompt) {
  const TTerminal terminal;
  if (terminal.Fd() < 0 || !isatty(terminal.Fd())) throw std::runtime_error(KMsgNoTerminal);
  std::string line;
  {
    const TEchoOff echoOff(terminal.Fd());
    if (!echoOff.On()) FailReading(errno);
    WriteAll(terminal.Fd(), prompt);
    for (char c;;) {
      const ssize_t n = read(terminal.Fd(), &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailReading(errno);
      // End of input counts as a line end: what was typed before it, possibly nothing, is
      // returned.
      if (n == 0 || c == '\n') break;
      line += c;
    }
  }
  // The line end the user typed was not echoed.
  WriteAll(terminal.Fd(), "\n");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
