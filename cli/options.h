// The command line of both front ends: the same option names for pelmor-cli and pelmor.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Which program is reading its command line: the window takes no --console (its console
// pane is always there) and its SOURCE is optional.
enum class TFrontEnd { Cli, Window };

struct TCliOptions {
  std::optional<std::string> FSource;
  std::optional<std::string> FMirrorRoot;
  bool FShowConsole = false;
  bool FKeepGoing = false;
  std::string FCaFile;       // one more trust anchor for https sources
  bool FHostHeader = false;  // a Host line for plain http sources too
  std::optional<int> FConnections;  // targets in flight at once; 1 when not given
  bool FKeepAlive = false;   // HTTP/1.1, each connection kept for many targets
  std::string FTag;          // the branch or tag to mirror; empty: what the source lists
  bool FHelp = false;
  bool FVersion = false;
};

// The usage text shown by --help and after a usage error; lists every option of that program.
std::string UsageText(TFrontEnd frontEnd);

// Parses the arguments (without the program name) with getopt_long; the message of a usage
// error on failure.
struct TParsedOptions {
  std::optional<TCliOptions> FOptions;
  std::string FError;
};
TParsedOptions ParseCliOptions(TFrontEnd frontEnd, const std::vector<std::string>& args);
