// The command line's side of the window calls: the log pane is stdout, the console pane
// (on request) and the failure are stderr, all converted to UTF-8.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "crawl/window_calls.h"

class TCliWindow : public IWindowCalls {
public:
  explicit TCliWindow(bool showConsole) : FShowConsole(showConsole) {}

  void AppendLog(const std::string& text) override;
  void ClearConsole() override {}
  void AppendConsole(const std::string& line) override;
  void SetButtonCaption(const std::string&) override {}
  void Beep() override {}
  void ReportFailure(const std::string& message) override;

  // The failure that ended the crawl, if one did.
  std::optional<std::string> Failure() const;
  // Shows (or, with an empty text, removes) the progress line at the bottom of stderr.
  void ShowProgress(const std::string& text);

private:
  void EraseProgress();

  const bool FShowConsole;
  mutable std::mutex FLock;
  std::optional<std::string> FFailure;
  bool FProgressShown = false;
};
