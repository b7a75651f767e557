// The command line of pelmor-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TCliOptions {
  std::string FSource;
  std::optional<std::string> FMirrorRoot;
  bool FShowConsole = false;
  std::string FCaFile;       // one more trust anchor for https sources
  bool FHostHeader = false;  // a Host line for plain http sources too
  bool FHelp = false;
  bool FVersion = false;
};

// The usage text shown by --help and after a usage error.
extern const char* const KUsage;

// Parses the arguments (without the program name); the message of a usage error on failure.
struct TParsedOptions {
  std::optional<TCliOptions> FOptions;
  std::string FError;
};
TParsedOptions ParseCliOptions(const std::vector<std::string>& args);
