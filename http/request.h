// One HTTP/1.0 exchange up to the end of the response head.
#pragma once

#include <string>

#include "http/connection.h"
#include "platform/log_sink.h"

// Resets the reader, logs ">> " + target, sends "GET <target> HTTP/1.0", the connection's
// Host line if it has one, and the empty line,
// checks the status line (raises it as the message when "200" is not in it), then shows the
// head in the console pane. Whatever of the body came with the head stays in FBuffer.
void RequestPage(TConnection& connection, ILogSink& log, const std::string& target);
