// A front end for tests: it keeps every window call it receives, in order, so a test can
// read the log pane, the console pane and the captions the way a user would see them.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crawl/crawl_control.h"
#include "crawl/window_calls.h"
#include "platform/log_sink.h"

// It also takes the lower layers' log and console directly, for tests below the crawl.
class TRecordingWindow : public IWindowCalls, public ILogSink {
public:
  void AppendLog(const std::string& text) override { Add(FLog, text); }
  void Log(const std::string& text) override { AppendLog(text); }
  void ClearConsole() override {
    std::lock_guard lock(FLock);
    FConsole.clear();
  }
  void AppendConsole(const std::string& line) override { Add(FConsole, line); }
  void SetButtonCaption(const std::string& caption) override { Add(FCaptions, caption); }
  void Beep() override {
    std::lock_guard lock(FLock);
    ++FBeeps;
  }
  void ReportFailure(const std::string& message, const std::string& hint) override {
    Add(FFailures, message);
    Add(FHints, hint);
  }

  std::vector<std::string> Log() const { return Get(FLog); }
  std::vector<std::string> Console() const { return Get(FConsole); }
  std::vector<std::string> Captions() const { return Get(FCaptions); }
  std::vector<std::string> Failures() const { return Get(FFailures); }
  // One per failure, empty where the failure came without one.
  std::vector<std::string> Hints() const { return Get(FHints); }
  int Beeps() const {
    std::lock_guard lock(FLock);
    return FBeeps;
  }

private:
  void Add(std::vector<std::string>& to, const std::string& text) {
    std::lock_guard lock(FLock);
    to.push_back(text);
  }
  std::vector<std::string> Get(const std::vector<std::string>& from) const {
    std::lock_guard lock(FLock);
    return from;
  }

  mutable std::mutex FLock;
  std::vector<std::string> FLog, FConsole, FCaptions, FFailures, FHints;
  int FBeeps = 0;
};

// Waits (at most `timeout`) until the control is idle and its worker has finished; true
// when it did.
inline bool WaitForIdle(TCrawlControl& control, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (control.State() != csIdle) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  control.WaitForWorker();
  return true;
}
