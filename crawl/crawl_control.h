// The GO/STOP button's logic: starting a crawl on a worker thread, asking it to stop,
// giving up the target in progress, and whether the window may close. Called on the
// front end's own thread (the window's, or the command line's main thread).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "crawl/crawl_context.h"
#include "crawl/crawl_state.h"
#include "crawl/window_calls.h"

class TCrawlControl {
public:
  // The window calls must outlive the control; `mirrorRoot` has no trailing separator.
  TCrawlControl(IWindowCalls& window, std::string mirrorRoot);
  // Waits for a worker that is still finishing its clean-up.
  ~TCrawlControl();
  TCrawlControl(const TCrawlControl&) = delete;
  TCrawlControl& operator=(const TCrawlControl&) = delete;

  // The trust anchor file and the Host line choice for the crawls to come; only while idle.
  void SetTransportOptions(TTransportOptions options);
  // The proxy the crawls to come go through (the environment's, one given, or none);
  // changed only while idle (false, and unchanged, otherwise).
  bool SetProxyRequest(TProxyRequest request);
  const TProxyRequest& ProxyRequest() const { return FContext.FTransport.FProxyRequest; }
  // How many targets the crawls started from now on may have in flight at once, 1 to
  // KMaxConnections (clamped to that range); a crawl running keeps its own.
  void SetConnections(int connections);
  int Connections() const { return FConnections; }
  // Whether the crawls started from now on speak HTTP/1.1 and keep each connection for
  // many targets; a crawl running keeps its own choice.
  void SetKeepAlive(bool keepAlive) { FKeepAlive = keepAlive; }
  bool KeepAlive() const { return FKeepAlive; }
  // Whether the crawls started from now on ask for gzip and deflate bodies and decode them;
  // a crawl running keeps its own choice.
  void SetCompressed(bool compressed) { FCompressed = compressed; }
  bool Compressed() const { return FCompressed; }
  // Window creation: the pending stack starts empty.
  void FormCreate();
  // A click: idle starts a crawl of `sourceText`; running asks for a stop after the target in
  // progress; a second click gives up that target at once. A worker that cannot be started
  // is reported through the window, with the state back at idle.
  void Button1Click(const std::string& sourceText);
  // What an interrupt from outside asks (Ctrl-C): a stop request while running, giving up
  // the target in progress after a stop request; nothing when idle, so a crawl that has
  // just ended is never started again.
  void Interrupt();
  // Asks a running crawl to stop and gives up its target in progress at once; does nothing
  // when idle (so, unlike a click, it can never start a crawl).
  void Abort();
  // True exactly when the crawl state is idle.
  bool FormCloseQuery() const;
  // Waits until the worker of the last crawl has finished entirely.
  void WaitForWorker();

  // Where the next crawl writes; changed only while idle (false, and unchanged, otherwise).
  bool SetMirrorRoot(std::string mirrorRoot);
  const std::string& MirrorRoot() const { return FContext.FMirrorRoot; }
  // Whether the next crawls go on past a file or listing that fails; changed only while
  // idle (false, and unchanged, otherwise).
  bool SetKeepGoing(bool keepGoing);
  // How many times the next crawls make a request again when it fails in a way that may pass
  // (0: never), and their pause between the requests of one connection; changed only while
  // idle (false, and unchanged, otherwise). Negative values count as 0.
  bool SetRetries(int retries);
  bool SetWait(std::chrono::milliseconds wait);
  // Scales the waits before a request is made again (1: as they are); the tests make them
  // short. Changed only while idle (false otherwise).
  bool SetRetryWaitScale(double scale);
  bool KeepGoing() const { return FContext.FKeepGoing; }
  // The branch or tag the next crawls mirror (empty: what the source lists); changed only
  // while idle (false, and unchanged, otherwise).
  bool SetTag(std::string tag);
  const std::string& Tag() const { return FContext.FTag; }

  int State() const { return FState.load(); }
  // True from the start of a crawl until it has recorded how it ended: its counts and outcome
  // are final from then on, while its clean-up (the caption "GO" among it) still runs.
  bool Crawling() const { return FState.load() != csIdle && !FProgress.FFinished.load(); }
  const TCrawlProgress& Progress() const { return FProgress; }

private:
  void StartCrawl(const std::string& sourceText);
  void CrawlThread();

  IWindowCalls& FWindow;
  std::atomic<int> FState{csIdle};
  TCrawlContext FContext;
  TCrawlProgress FProgress;
  int FConnections = 1;  // handed to the context when a crawl starts
  bool FKeepAlive = false;  // likewise, into the context's transport options
  bool FCompressed = false;  // likewise
  std::thread FWorker;
};
