// The log line call the worker makes.
#pragma once

#include <string>

#include "crawl/crawl_context.h"
#include "crawl/window_calls.h"

// Hands one line to the log pane through FLogText; returns once the window has it.
inline void PostLog(TCrawlContext& context, IWindowCalls& window, const std::string& text) {
  context.FLogText = text;
  window.AppendLog(context.FLogText);
}
