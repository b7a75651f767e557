// The command line's side of the window calls: the log pane is stdout, the console pane
// (on request) and the failure are stderr, all shown as VisibleText makes them: UTF-8 in
// which no byte from a server can move the cursor or rewrite the progress line.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "crawl/window_calls.h"

class TCliWindow : public IWindowCalls {
public:
  // Throws std::system_error when the end-of-crawl descriptor cannot be made.
  explicit TCliWindow(bool showConsole);
  ~TCliWindow() override;

  // Keeps the line for the next FlushLog (or writes the lines kept once they fill 64 KiB), so
  // a listing's thousands of lines cost a few writes, not one each.
  void AppendLog(const std::string& text) override;
  // Writes the log lines kept so far to stdout; the main thread calls it every
  // 30 ms during a crawl and once at its end, so a line is at most that late.
  void FlushLog();
  void ClearConsole() override {}
  void AppendConsole(const std::string& line) override;
  void SetButtonCaption(const std::string&) override {}
  // The beep ends the crawl's clean-up: it wakes the main thread waiting on EndFd().
  void Beep() override;
  void ReportFailure(const std::string& message, const std::string& hint) override;

  // The failure that ended the crawl, if one did.
  std::optional<std::string> Failure() const;
  // The line that explains that failure; empty when there is none.
  std::string FailureHint() const;
  // Polls readable once a crawl has run its clean-up.
  int EndFd() const { return FEndFd; }
  // Shows (or, with an empty text, removes) the progress line at the bottom of stderr.
  void ShowProgress(const std::string& text);

private:
  void EraseProgress();
  void WritePendingLog();  // under FLock

  static constexpr std::size_t KPendingLogBytes = 64 * 1024;

  const bool FShowConsole;
  int FEndFd;
  mutable std::mutex FLock;
  std::optional<std::string> FFailure;
  std::string FFailureHint;
  bool FProgressShown = false;
  std::string FPendingLog;
};
