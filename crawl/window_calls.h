// Everything the engine asks of its window. The first four are done when they return, in
// the order they were made; the last two only post and never wait, because they come after
// the crawl state is back at idle, when the window may already be closing.
#pragma once

#include <string>

class IWindowCalls {
public:
  virtual ~IWindowCalls() = default;
  // Appends one line (Windows-1252 bytes) to the log pane; returns once it is there.
  virtual void AppendLog(const std::string& text) = 0;
  // Empties the console pane; returns once it is empty.
  virtual void ClearConsole() = 0;
  // Appends one line to the console pane; returns once it is there.
  virtual void AppendConsole(const std::string& line) = 0;
  // Sets the GO/STOP button's caption; returns once it is set.
  virtual void SetButtonCaption(const std::string& caption) = 0;
  // Sounds the default beep; must not wait.
  virtual void Beep() = 0;
  // Shows the message of the failure that ended a crawl and, after it, the hint that explains
  // it (plain English, empty when there is none); must not wait.
  virtual void ReportFailure(const std::string& message, const std::string& hint) = 0;
};
