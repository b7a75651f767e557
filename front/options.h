// The command line of both front ends: one table of options (front/options.cpp) gives each
// option its name, its value, its help line and what it sets, for pelmor-cli and the window.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "http/resolve.h"

// Which program is reading its command line: the window takes no --console (its console
// pane is always there) and its SOURCE is optional.
enum class TFrontEnd { Cli, Window };

// What the command line asked for. A crawl setting left out keeps the front end's own: the
// engine's default for pelmor-cli, what the window remembers for the window.
struct TCommandLine {
  std::optional<std::string> FSource;
  std::optional<std::string> FMirrorRoot;
  bool FShowConsole = false;  // pelmor-cli: the head of each response on stderr
  bool FHelp = false;
  bool FVersion = false;
  std::optional<bool> FKeepGoing;
  std::optional<int> FConnections;  // targets in flight at once
  std::optional<bool> FKeepAlive;   // HTTP/1.1, each connection kept for many targets
  std::optional<bool> FCompressed;  // gzip and deflate bodies asked for and decoded
  std::optional<std::string> FTag;  // the branch or tag to mirror
  std::optional<TProxyRequest> FProxy;  // --proxy URL or --no-proxy, the last of them
  std::optional<std::string> FUser;          // the user name for the server
  std::optional<std::string> FPasswordFile;  // where its password is, else it is asked for
  std::optional<int> FRetries;      // tries more of a request whose failure may pass
  std::optional<std::chrono::milliseconds> FWait;  // the pause between requests
  TTransportOptions FTransport;     // the trust anchor file, the Host line, the proxy variables, the login
};

// The program's name as its messages start: "pelmor-cli" or "pelmor".
const char* ProgramName(TFrontEnd frontEnd);

// The usage text shown by --help and after a usage error; lists every option of that program.
std::string UsageText(TFrontEnd frontEnd);

// Reads the arguments (without the program name) with getopt_long; the message of a usage
// error on failure.
struct TParsedCommandLine {
  std::optional<TCommandLine> FLine;
  std::string FError;
};
TParsedCommandLine ParseCommandLine(TFrontEnd frontEnd, const std::vector<std::string>& args);
