// The sink the lower layers write the crawl's log and console through: the window's calls.
#pragma once

#include <string>
#include <vector>

#include "crawl/window_calls.h"
#include "platform/log_sink.h"

// The log of one worker of a crawl: the lines the layers below write, and the two things only
// the crawl knows of. Called on the worker's own thread.
class ITargetLog : public ILogSink {
public:
  // The head of the response has been read whole: a log that holds heads back shows it now.
  // Never fails but for memory.
  virtual void HeadRead() {}
  // Lines that belong together (a line and its explanation), no other worker's line between them.
  virtual void LogLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) Log(line);
  }
};

// The log and console of a crawl with one connection: each line, and each line of a head,
// reaches the window as it comes.
class TWindowLogSink : public ITargetLog {
public:
  explicit TWindowLogSink(IWindowCalls& window) : FWindow(window) {}
  void Log(const std::string& text) override { FWindow.AppendLog(text); }
  void ClearConsole() override { FWindow.ClearConsole(); }
  void AppendConsole(const std::string& line) override { FWindow.AppendConsole(line); }

private:
  IWindowCalls& FWindow;
};
