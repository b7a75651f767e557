// One HTTP/1.0 exchange up to the end of the response head.
#pragma once

#include <string>

#include "crawl/crawl_context.h"
#include "crawl/window_calls.h"

// Resets the reader, logs ">> " + target, sends "GET <target> HTTP/1.0" and the empty line,
// checks the status line (raises it as the message when "200" is not in it), then shows the
// head in the console pane (lines ending in CR LF or LF). Raises "transfert incomplet" when
// the data ends before the head does. Whatever of the body came with the head stays in
// FBuffer, cut at the body's Content-Length, after which the body's receives end.
void RequestPage(TCrawlContext& context, IWindowCalls& window, const std::string& target);
