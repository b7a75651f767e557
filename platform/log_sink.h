// Where the lower layers write what the user sees: the log, and the console pane that shows
// the head of the latest response. The crawl hands one down; it knows the window, they don't.
#pragma once

#include <string>

class ILogSink {
public:
  virtual ~ILogSink() = default;
  // Appends one line (bytes as received or built) to the log; returns once it is there.
  virtual void Log(const std::string& text) = 0;
  // Empties the console pane; returns once it is empty.
  virtual void ClearConsole() = 0;
  // Appends one line to the console pane; returns once it is there.
  virtual void AppendConsole(const std::string& line) = 0;
};
