// The socket loop: accept, read one request head, answer, close.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "request_line.h"

namespace pelmor_sample {

struct ListenOptions {
  std::string address = "127.0.0.1";
  int port = 80;                 // 0: any free port (see ready_file / stderr for which)
  std::string ready_file;        // written with "ADDR:PORT\n" once listening, if not empty
  int threads = 4;               // connections served at once
  std::chrono::milliseconds head_timeout{10000};  // to receive the whole request head
  std::chrono::milliseconds send_timeout{10000};  // longest stall while sending
  std::size_t max_head = 16384;  // bigger heads are answered as not understood
};

// Returns the complete raw answer. `line` is null for a head that could not be
// parsed (or was too big); otherwise its target is the raw request target.
using RequestHandler = std::function<std::string(const RequestLine* line)>;

// Listens and serves until SIGINT or SIGTERM. Logs the target of every request
// to stdout (one line each, flushed). Returns the process exit code: 0 after a
// signal, 1 when it cannot listen (with a message on stderr).
int RunServer(const ListenOptions& options, const RequestHandler& handler);

}  // namespace pelmor_sample
