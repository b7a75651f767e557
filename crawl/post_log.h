// The log line call the worker makes, and the sink the lower layers write through.
#pragma once

#include <string>

#include "crawl/crawl_context.h"
#include "crawl/window_calls.h"
#include "platform/log_sink.h"

// Hands one line to the log pane through FLogText; returns once the window has it.
inline void PostLog(TCrawlContext& context, IWindowCalls& window, const std::string& text) {
  context.FLogText = text;
  window.AppendLog(context.FLogText);
}

// The log and console of one crawl, as the layers below the crawl see them.
class TWindowLogSink : public ILogSink {
public:
  TWindowLogSink(TCrawlContext& context, IWindowCalls& window) : FContext(context), FWindow(window) {}
  void Log(const std::string& text) override { PostLog(FContext, FWindow, text); }
  void ClearConsole() override { FWindow.ClearConsole(); }
  void AppendConsole(const std::string& line) override { FWindow.AppendConsole(line); }

private:
  TCrawlContext& FContext;
  IWindowCalls& FWindow;
};
