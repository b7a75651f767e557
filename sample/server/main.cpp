// pelmor-sample-server: a ViewCVS 0.8 look-alike for Pelmor's demo, tests and benchmark.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "listener.h"
#include "replay.h"
#include "response.h"
#include "serve.h"
#include "site.h"
#include "static_export.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The defaults named in the text are
// written by hand and must be kept in step with the initial values in main.
constexpr const char* kUsage =
    "usage:\n"
    "  pelmor-sample-server --root DIR [--listen ADDR] [--port N] [options]\n"
    "      serve folder DIR as a ViewCVS 0.8 site under /cgi-bin/viewcvs.cgi/\n"
    "  pelmor-sample-server --replay RECDIR [--listen ADDR] [--port N] [options]\n"
    "      answer each target of RECDIR/manifest.tsv with its recorded bytes, 404 otherwise\n"
    "  pelmor-sample-server --root DIR --write-static OUT [--listen ADDR] [--port N]\n"
    "      write the site of DIR as static files plus OUT/nginx-site.conf (nginx listens on ADDR:PORT)\n"
    "options:\n"
    "  --listen ADDR       address to listen on (default 127.0.0.1)\n"
    "  --port N            port (default 80; 0 = any free port, reported on stderr and in --ready-file)\n"
    "  --ready-file PATH   once listening, write \"ADDR:PORT\" to PATH\n"
    "  --threads N         connections served at once (default 4)\n"
    "  --no-date           leave the Date header out (serve mode; for reproducible heads)\n"
    "  --help              this text\n"
    "Each request target is printed on stdout, one per line. SIGINT/SIGTERM stop the server (exit 0).\n"
    "DIR/REVISIONS lines: relative/path<TAB>revision[<TAB>author[<TAB>log message]] (default 1.1).\n";

// Returns the exit code so that main can report and leave in one statement. Code 2 marks a bad
// command line, as opposed to 1 for a failure to start.
int UsageError(const std::string& text) {
  std::fprintf(stderr, "pelmor-sample-server: %s\n%s", text.c_str(), kUsage);
  return 2;
}

std::optional<int> ParseInt(const std::string& s, int lo, int hi) {
  // Nine digits at most means a value up to 999999999, which fits a 32-bit int, so std::stoi below
  // can't throw. Signs, spaces and trailing letters are refused by the loop: "-1" and "80x" both
  // give nullopt.
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int v = std::stoi(s);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

// Reads all the options first, then checks how they combine, then takes one of three paths:
// replay, static export or live serving. An option given twice keeps its last value, because each
// one simply overwrites its variable.
int main(int argc, char** argv) {
  std::string root, replay_dir, static_out, listen = "127.0.0.1", ready_file;
  int port = 80, threads = 4;
  bool with_date = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        // Splits at the first "=", so "--root=a=b" gives the value "a=b". The value has to be
        // copied before arg is cut down to the option name.
        value = arg.substr(eq + 1);
        arg.resize(eq);
        has_value = true;
      }
    }
    // Uses the value after "=" if there was one, otherwise consumes the next argument by advancing
    // the loop's own i. It fails only when no argument is left; "--root=" succeeds with an empty
    // value, so options that need text test for empty themselves.
    auto take = [&](std::string& into) -> bool {
      if (!has_value) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
      }
      into = value;
      return true;
    };
    std::string number;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--root") {
      if (!take(root)) return UsageError("--root needs a folder");
    } else if (arg == "--replay") {
      if (!take(replay_dir)) return UsageError("--replay needs a folder");
    } else if (arg == "--write-static") {
      if (!take(static_out)) return UsageError("--write-static needs a folder");
    } else if (arg == "--listen") {
      if (!take(listen) || listen.empty()) return UsageError("--listen needs an address");
    } else if (arg == "--ready-file") {
      if (!take(ready_file) || ready_file.empty()) return UsageError("--ready-file needs a path");
    } else if (arg == "--port") {
      // A missing value and a malformed one both end as nullopt and share one message.
      const auto v = take(number) ? ParseInt(number, 0, 65535) : std::nullopt;
      if (!v) return UsageError("--port needs a number from 0 to 65535");
      port = *v;
    } else if (arg == "--threads") {
      const auto v = take(number) ? ParseInt(number, 1, 256) : std::nullopt;
      if (!v) return UsageError("--threads needs a number from 1 to 256");
      threads = *v;
    } else if (arg == "--no-date") {
      with_date = false;
    } else {
      return UsageError("unknown argument: " + arg);
    }
  }
  // Comparing the two tests refuses both wrong cases at once: neither given (true == true) and
  // both given (false == false).
  if (root.empty() == replay_dir.empty()) return UsageError("give exactly one of --root DIR and --replay RECDIR");
  if (!static_out.empty() && root.empty()) return UsageError("--write-static needs --root DIR");

  pelmor_sample::ListenOptions options;
  options.address = listen;
  options.port = port;
  options.threads = threads;
  options.ready_file = ready_file;


  if (!replay_dir.empty()) {
    // Held in an optional so that it can be built inside the try block yet outlive it for the
    // handler below.
    std::optional<pelmor_sample::Replay> replay;
    try {
      replay.emplace(replay_dir);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pelmor-sample-server: %s\n", e.what());
      return 1;
    }
    std::fprintf(stderr, "replaying %zu recorded targets from %s\n", replay->Size(), replay_dir.c_str());
    // The handler captures locals by reference, which holds because RunServer returns only after
    // serving has stopped. Connections may be served at once, so the handler must do no more than
    // read them.
    return pelmor_sample::RunServer(options, [&](const pelmor_sample::RequestLine* line) {
      if (line && line->method == "GET") {
        // Recorded bytes go out unchanged, including any Date header they hold; with_date affects
        // only the 404.
        if (const std::string* bytes = replay->Find(line->target)) return *bytes;
      }
      return pelmor_sample::Serialize(pelmor_sample::NotFound(), with_date);
    });
  }

  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "pelmor-sample-server: %s is not a folder\n", root.c_str());
    return 1;
  }
  const pelmor_sample::Site site(root);
  // Bad REVISIONS lines are reported but don't stop the program.
  for (const auto& e : site.RevisionErrors()) std::fprintf(stderr, "pelmor-sample-server: REVISIONS %s\n", e.c_str());

  if (!static_out.empty()) {
    pelmor_sample::StaticExportOptions export_options;
    const bool v6 = listen.find(':') != std::string::npos;
    // An IPv6 address needs brackets to set its colons apart from the port: "::1" and 8080 give
    // "[::1]:8080". Port 0 becomes 80, because a configuration file needs a definite port.
    export_options.listen = (v6 ? "[" + listen + "]" : listen) + ":" + std::to_string(port == 0 ? 80 : port);
    const int rc = pelmor_sample::WriteStaticSite(site, static_out, export_options, std::cerr);
    if (rc == 0) std::fprintf(stderr, "wrote %s (nginx server block: %s/nginx-site.conf)\n", static_out.c_str(), static_out.c_str());
    return rc;
  }

  return pelmor_sample::RunServer(options, [&](const pelmor_sample::RequestLine* line) {
    // The null test must come first, since method and target are read through line.
    if (!line || line->method != "GET") return pelmor_sample::Serialize(pelmor_sample::NotFound(), with_date);
    return pelmor_sample::Serialize(pelmor_sample::HandleSiteRequest(site, line->target), with_date);
  });
}
