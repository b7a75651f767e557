#include "cli/options.h"

const char* const KUsage =
    "Usage: pelmor-cli [options] SOURCE\n"
    "Mirrors the listing at SOURCE (for example http://host/cgi-bin/viewcvs.cgi/mod/ or\n"
    "https://host:8443/cgi-bin/viewvc.cgi/mod/)\n"
    "and every file revision below it that changed since the last run.\n"
    "\n"
    "  --mirror-root DIR  write the mirror under DIR (default: this program's directory)\n"
    "  --console          show the head of each response on stderr\n"
    "  --ca-file FILE     also trust the certificate authorities in FILE (PEM) for https\n"
    "  --host-header      send a Host line for plain http sources too (https sources and\n"
    "                     sources that name a port always send one)\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "stdout carries the log: \">> \" before each request, \"-- \" for each file already\n"
    "current. Exit status: 0 done, 1 a failure ended the crawl, 2 usage error,\n"
    "130 stopped by Ctrl-C (a second Ctrl-C gives up the transfer in progress).\n";

TParsedOptions ParseCliOptions(const std::vector<std::string>& args) {
  TCliOptions options;
  bool haveSource = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.FHelp = true;
    } else if (arg == "--version") {
      options.FVersion = true;
    } else if (arg == "--console") {
      options.FShowConsole = true;
    } else if (arg == "--mirror-root") {
      if (i + 1 >= args.size()) return {std::nullopt, "--mirror-root needs a directory"};
      options.FMirrorRoot = args[++i];
    } else if (arg.rfind("--mirror-root=", 0) == 0) {
      options.FMirrorRoot = arg.substr(14);
    } else if (arg == "--ca-file") {
      if (i + 1 >= args.size()) return {std::nullopt, "--ca-file needs a file"};
      options.FCaFile = args[++i];
    } else if (arg.rfind("--ca-file=", 0) == 0) {
      options.FCaFile = arg.substr(10);
    } else if (arg == "--host-header") {
      options.FHostHeader = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      return {std::nullopt, "unknown option " + arg};
    } else {
      if (arg == "--" && i + 1 < args.size()) ++i;
      if (haveSource) return {std::nullopt, "only one SOURCE may be given"};
      options.FSource = args[i];
      haveSource = true;
    }
  }
  if (!haveSource && !options.FHelp && !options.FVersion) return {std::nullopt, "no SOURCE given"};
  return {options, {}};
}
