/*
 * Sorts a crawl's output onto the two standard streams and signals its end. Log lines gather in
 * one buffer and reach stdout in batches, while response heads and the progress line go straight
 * to stderr. Both streams may share a terminal, so under one mutex each writer removes the
 * progress line before it prints, and stderr output first pushes out the log lines kept so far.
 * Beep stays outside the mutex and only marks the end descriptor.
 */
#include "cli/cli_window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/visible_text.h"

TCliWindow::TCliWindow(bool showConsole)
    : FShowConsole(showConsole), FEndFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // A throw here skips the destructor, so close is not called on the negative descriptor.
  if (FEndFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TCliWindow::~TCliWindow() { close(FEndFd); }

void TCliWindow::Beep() {
  // An eventfd takes exactly eight bytes; the crawl loop polls the descriptor without reading it,
  // so it stays readable.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = write(FEndFd, &one, sizeof one);
}

void TCliWindow::AppendLog(const std::string& text) {
  // Made visible outside the lock, in a buffer each crawl thread keeps.
  thread_local std::string line;
  line.clear();
  AppendVisibleText(line, text);
  std::lock_guard lock(FLock);
  FPendingLog.append(line).push_back('\n');
  if (FPendingLog.size() >= KPendingLogBytes) WritePendingLog();
}

void TCliWindow::FlushLog() {
  std::lock_guard lock(FLock);
  WritePendingLog();
}

void TCliWindow::WritePendingLog() {
  if (FPendingLog.empty()) return;
  // stderr is unbuffered, so the erase goes out before the log text is flushed.
  EraseProgress();
  std::fwrite(FPendingLog.data(), 1, FPendingLog.size(), stdout);
  std::fflush(stdout);
  FPendingLog.clear();
}

void TCliWindow::AppendConsole(const std::string& line) {
  if (!FShowConsole) return;
  std::lock_guard lock(FLock);
  // A head comes after the log line of its request, on a terminal too.
  WritePendingLog();
  EraseProgress();
  const std::string shown = VisibleText(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

void TCliWindow::ReportFailure(const std::string& message, const std::string& hint) {
  std::lock_guard lock(FLock);
  FFailure = message;
  FFailureHint = hint;
}

std::optional<std::string> TCliWindow::Failure() const {
  std::lock_guard lock(FLock);
  return FFailure;
}

std::string TCliWindow::FailureHint() const {
  std::lock_guard lock(FLock);
  return FFailureHint;
}

void TCliWindow::ShowProgress(const std::string& text) {
  std::lock_guard lock(FLock);
  WritePendingLog();
  EraseProgress();
  if (text.empty()) return;
  std::fprintf(stderr, "%s", text.c_str());
  std::fflush(stderr);
  FProgressShown = true;
}

void TCliWindow::EraseProgress() {
  if (!FProgressShown) return;
  std::fputs("\r\x1b[K", stderr);
  FProgressShown = false;
}
