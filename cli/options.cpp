/*
 * Turns the arguments of either front end into a set of options or one message saying what is
 * wrong, and holds the usage text for both. The parse runs getopt_long over a private copy of the
 * arguments, with an option table built for the front end, and stops at the first error.
 * getopt_long's globals carry state between the parsing loop and the helper that names a refused
 * option, so both work under one lock. Nothing is printed here: messages and usage text go back to
 * the caller.
 */
#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <mutex>

#include "crawl/connection_count.h"

namespace {

// Long options start at 256, above every character code, so a value in optopt tells a long option
// from a short one. KOptMirrorRoot has to stay the smallest, because the parser tests against it.
enum : int {
  KOptMirrorRoot = 256,
  KOptConsole,
  KOptKeepGoing,
  KOptCaFile,
  KOptHostHeader,
  KOptConnections,
  KOptKeepAlive,
  KOptTag,
  KOptHelp,
  KOptVersion
};

const char* const KOptionsText =
    "  --mirror-root DIR  write the mirror under DIR (default: this program's directory\n"
    "                     when it can be written, otherwise $XDG_DATA_HOME/pelmor,\n"
    "                     that is ~/.local/share/pelmor)\n"
    "  --keep-going       log a file or listing that fails on a \"!! \" line and go on;\n"
    "                     its revision is not recorded, so the next crawl asks again\n"
    "  --ca-file FILE     also trust the certificate authorities in FILE (PEM) for https\n"
    "  --host-header      send a Host line for plain http sources too (https sources and\n"
    "                     sources that name a port always send one)\n"
    "  --connections N    have up to N targets (1 to 16) in flight at once (default 1)\n"
    "  --keep-alive       speak HTTP/1.1 and keep each connection open for many targets\n"
    "                     while the server allows it (default: HTTP/1.0, a connection\n"
    "                     per target)\n"
    "  --tag NAME         mirror branch or tag NAME instead of what the source lists (ViewVC,\n"
    "                     ViewCVS 0.9 and FreeBSD-CVSweb), in a folder of its own\n";
// Kept apart from the shared text because only the command line has this option; LongOptions makes
// the same distinction, and the two must agree.
const char* const KConsoleText = "  --console          show the head of each response on stderr\n";
const char* const KCommonText =
    "  -h, --help         show this text\n"
    "  --version          show the version\n";

// getopt_long keeps its place in globals: one parse at a time.
std::mutex gParseLock;

std::string Usage(TFrontEnd frontEnd) {
  if (frontEnd == TFrontEnd::Window)
    return std::string(
               "Usage: pelmor [options] [SOURCE]\n"
               "Opens the window, its source box holding SOURCE (or the last source used).\n"
               "\n") +
           KOptionsText + KCommonText +
           "\n"
           "Exit status: 0 the window was closed; 2 the command line was wrong (an unknown\n"
           "option, a missing value), or there is no display to open the window on\n"
           "(pelmor-cli does the same work without one).\n";
  return std::string(
             "Usage: pelmor-cli [options] SOURCE\n"
             "Mirrors the listing at SOURCE (for example http://host/cgi-bin/viewcvs.cgi/mod/ or\n"
             "https://host:8443/cgi-bin/viewvc.cgi/mod/)\n"
             "and every file revision below it that changed since the last run.\n"
             "\n") +
         KOptionsText + KConsoleText + KCommonText +
         "\n"
         "stdout carries the log: \">> \" before each request, \"-- \" for each file already\n"
         "current, \"!! \" for a target refused or (with --keep-going) a file that failed,\n"
         "\"== \" for where the mirror is; stderr the summary at the end.\n"
         "\n"
         "Exit status: 0 done; 1 a failure ended the crawl or a target failed; 2 the command\n"
         "line was wrong (an unknown option, a missing value, no SOURCE or one that is no\n"
         "http:// or https:// address), and nothing was asked or written; 130 stopped by\n"
         "Ctrl-C (a second Ctrl-C gives up the transfer in progress).\n";
}

std::vector<option> LongOptions(TFrontEnd frontEnd) {
  std::vector<option> options = {
      {"mirror-root", required_argument, nullptr, KOptMirrorRoot},
      {"keep-going", no_argument, nullptr, KOptKeepGoing},
      {"ca-file", required_argument, nullptr, KOptCaFile},
      {"host-header", no_argument, nullptr, KOptHostHeader},
      {"connections", required_argument, nullptr, KOptConnections},
      {"keep-alive", no_argument, nullptr, KOptKeepAlive},
      {"tag", required_argument, nullptr, KOptTag},
      {"help", no_argument, nullptr, KOptHelp},
      {"version", no_argument, nullptr, KOptVersion},
  };
  // Left out for the window, where --console is therefore refused as an unknown option.
  if (frontEnd == TFrontEnd::Cli) options.push_back({"console", no_argument, nullptr, KOptConsole});
  // getopt_long finds the end of the table by this all-zero entry, so anything added must go in
  // before it.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The option getopt_long has just refused: a short one by its letter, a long one by the word
// it stepped over (without any "=value").
std::string OffendingOption(char* const* argv) {
  // A bad letter can sit inside a group: for "-hx" optopt is 'x' and the answer is "-x", not the
  // whole word. An unknown long option leaves optopt at 0, and a known one used wrongly sets it to
  // 256 or more; both take the path below.
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  const std::string word = argv[optind - 1];
  return word.substr(0, word.find('='));
}

// The limit is spelled out here and in the usage text, while the check uses KMaxConnections;
// change them together.
constexpr const char* KMsgConnections = "--connections needs a number from 1 to 16";
constexpr const char* KMsgTag = "--tag needs the name of a branch or tag";

// The count of --connections: digits only, 1 to KMaxConnections.
std::optional<int> ConnectionsOf(std::string_view text) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so "4x" yields 4 and is refused only
  // because the end was not reached. A number too large for int is refused through the error code.
  if (text.empty() || text[0] == '+' || error != std::errc() || end != text.data() + text.size()) return {};
  // A minus sign gets through from_chars, so "-3" is turned away here, as is "0".
  if (n < 1 || n > KMaxConnections) return {};
  return n;
}

}  // namespace

std::string UsageText(TFrontEnd frontEnd) { return Usage(frontEnd); }

TParsedOptions ParseCliOptions(TFrontEnd frontEnd, const std::vector<std::string>& args) {
  // getopt_long begins at argv[1], so a placeholder must fill the program name's place.
  std::vector<std::string> words = {"pelmor"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change or grow from here on.
  // getopt_long may reorder the pointers.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::vector<option> longOptions = LongOptions(frontEnd);

  std::lock_guard lock(gParseLock);
  optind = 0;  // 0 makes glibc start over, permutation state included
  opterr = 0;  // our own messages, after our own program name
  TCliOptions options;
  const int argc = static_cast<int>(words.size());
  for (;;) {
    // The leading ':' makes a missing value come back as ':' instead of '?', which gives it a
    // message of its own. Unique abbreviations of long options are accepted too, so a new option
    // can make an old abbreviation ambiguous.
    const int opt = getopt_long(argc, argv.data(), ":h", longOptions.data(), nullptr);
    if (opt == -1) break;
    switch (opt) {
      case KOptMirrorRoot: options.FMirrorRoot = optarg; break;
      case KOptConsole: options.FShowConsole = true; break;
      case KOptKeepGoing: options.FKeepGoing = true; break;
      case KOptCaFile: options.FCaFile = optarg; break;
      case KOptHostHeader: options.FHostHeader = true; break;
      case KOptConnections: {
        const auto n = ConnectionsOf(optarg);
        if (!n) return {std::nullopt, KMsgConnections};
        options.FConnections = *n;
        break;
      }
      case KOptKeepAlive: options.FKeepAlive = true; break;
      case KOptTag:
        // "--tag=" does carry a value as far as getopt_long is concerned, an empty one, so it has
        // to be caught here.
        if (*optarg == '\0') return {std::nullopt, KMsgTag};
        options.FTag = optarg;
        break;
      case 'h':
      case KOptHelp: options.FHelp = true; break;
      case KOptVersion: options.FVersion = true; break;
      case ':': return {std::nullopt, OffendingOption(argv.data()) + " needs a value"};
      default:
        // A known option that was given a value it does not take, as in "--keep-alive=yes", leaves
        // its own number in optopt; the message then names "--keep-alive" without the value.
        if (optopt >= KOptMirrorRoot) return {std::nullopt, OffendingOption(argv.data()) + " takes no value"};
        return {std::nullopt, "unknown option " + OffendingOption(argv.data())};
    }
  }
  // glibc normally moves operands behind the options, so SOURCE may stand anywhere: "URL
  // --keep-going" ends with optind 2 and argc 3, one operand.
  const int operands = argc - optind;
  if (operands > 1) return {std::nullopt, "only one SOURCE may be given"};
  if (operands == 1) options.FSource = argv[optind];
  const bool needSource = frontEnd == TFrontEnd::Cli && !options.FHelp && !options.FVersion;
  if (needSource && !options.FSource) return {std::nullopt, "no SOURCE given"};
  return {options, {}};
}
