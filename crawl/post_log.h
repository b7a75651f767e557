// The sink the lower layers write the crawl's log and console through: the window's calls.
#pragma once

#include <string>

#include "crawl/window_calls.h"
#include "platform/log_sink.h"

// The log and console of one crawl, as the layers below the crawl see them.
class TWindowLogSink : public ILogSink {
public:
  explicit TWindowLogSink(IWindowCalls& window) : FWindow(window) {}
  void Log(const std::string& text) override { FWindow.AppendLog(text); }
  void ClearConsole() override { FWindow.ClearConsole(); }
  void AppendConsole(const std::string& line) override { FWindow.AppendConsole(line); }

private:
  IWindowCalls& FWindow;
};
