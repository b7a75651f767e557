#include "front/options.h"

#include <getopt.h>

#include <charconv>
#include <mutex>

#include "crawl/connection_count.h"
#include "http/messages.h"
#include "http/proxy_address.h"
#include "platform/crawl_error.h"

namespace {

// Where an option is offered.
enum class TOffered { Both, CliOnly };

// One option. Adding one is a row here (its help line included), a field of TCommandLine it
// sets, where the front ends hand that field on (front/start_up.cpp), and its entry in the
// manual pages, which a test holds to --help.
struct TOptionRow {
  const char* FName;
  char FLetter;          // its short form, or 0
  const char* FValue;    // the value's name in the help text; nullptr when it takes none
  TOffered FOffered;
  // The help text after the option's column; each '\n' goes on under the same column.
  const char* FHelp;
  // Records the option (`value` is null for one without); the message of a bad value, or
  // empty.
  std::string (*FSet)(TCommandLine& line, const char* value);
};

constexpr const char* KMsgConnections = "--connections needs a number from 1 to 16";
constexpr const char* KMsgTag = "--tag needs the name of a branch or tag";
constexpr const char* KMsgUser = "--user needs a user name";
constexpr const char* KMsgPasswordWithoutUser = "--password-file needs --user NAME";
constexpr const char* KMsgRetries = "--retries needs a number from 0 to 100";
constexpr const char* KMsgWait = "--wait needs a number of seconds from 0 to 3600, such as 2 or 0.5";

// A count given as digits only, from `least` to `most`.
std::optional<int> CountOf(std::string_view text, int least, int most) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || text[0] == '+' || error != std::errc() || end != text.data() + text.size()) return {};
  if (n < least || n > most) return {};
  return n;
}

// Why --proxy's address cannot be used, or nothing; never with its password.
std::string ProxyError(const char* value) {
  try {
    ParseProxyAddress(value);
    return {};
  } catch (const ECrawlError& e) {
    return std::string("--proxy: ") + e.Message();
  }
}

// The seconds of --wait: digits, and at most three more after a point ("2", "0.25"), up to an hour.
std::optional<std::chrono::milliseconds> WaitOf(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > 4 || part.size() > 3 || (point != std::string_view::npos && part.empty()))
    return {};
  long long ms = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return {};
    ms = ms * 10 + (c - '0');
  }
  ms *= 1000;
  long long unit = 100;
  for (const char c : part) {
    if (c < '0' || c > '9') return {};
    ms += (c - '0') * unit;
    unit /= 10;
  }
  if (ms > 3'600'000) return {};
  return std::chrono::milliseconds(ms);
}

// In the order of the help text.
const TOptionRow KOptions[] = {
    {"mirror-root", 0, "DIR", TOffered::Both,
     "write the mirror under DIR (default: this program's directory\n"
     "when it can be written, otherwise $XDG_DATA_HOME/pelmor,\n"
     "that is ~/.local/share/pelmor)",
     [](TCommandLine& line, const char* value) { return line.FMirrorRoot = value, std::string(); }},
    {"keep-going", 0, nullptr, TOffered::Both,
     "log a file or listing that fails on a \"!! \" line and go on;\n"
     "its revision is not recorded, so the next crawl asks again",
     [](TCommandLine& line, const char*) { return line.FKeepGoing = true, std::string(); }},
    {"ca-file", 0, "FILE", TOffered::Both,
     "also trust the certificate authorities in FILE (PEM) for https",
     [](TCommandLine& line, const char* value) { return line.FTransport.FCaFile = value, std::string(); }},
    {"host-header", 0, nullptr, TOffered::Both,
     "send a Host line for plain http sources too (https sources and\n"
     "sources that name a port always send one)",
     [](TCommandLine& line, const char*) { return line.FTransport.FHostHeader = true, std::string(); }},
    {"connections", 0, "N", TOffered::Both,
     "have up to N targets (1 to 16) in flight at once (default 1)",
     [](TCommandLine& line, const char* value) {
       line.FConnections = CountOf(value, 1, KMaxConnections);
       return std::string(line.FConnections ? "" : KMsgConnections);
     }},
    {"keep-alive", 0, nullptr, TOffered::Both,
     "speak HTTP/1.1 and keep each connection open for many targets\n"
     "while the server allows it (default: HTTP/1.0, a connection\n"
     "per target)",
     [](TCommandLine& line, const char*) { return line.FKeepAlive = true, std::string(); }},
    {"compressed", 0, nullptr, TOffered::Both,
     "ask for gzip or deflate bodies and decode them: the same mirror,\n"
     "listings several times smaller on the wire (default: plain bodies)",
     [](TCommandLine& line, const char*) { return line.FCompressed = true, std::string(); }},
    {"proxy", 0, "URL", TOffered::Both,
     "go through the HTTP proxy at URL (http://HOST:PORT/, with\n"
     "USER:PASSWORD@ before HOST when it asks; port 80 when none is\n"
     "named) instead of http_proxy or https_proxy; no_proxy holds",
     [](TCommandLine& line, const char* value) {
       line.FProxy = TProxyRequest{TProxyRequest::TFrom::Given, value};
       return ProxyError(value);
     }},
    {"no-proxy", 0, nullptr, TOffered::Both,
     "connect to the server directly, whatever http_proxy and\n"
     "https_proxy say (the last of --proxy and --no-proxy counts)",
     [](TCommandLine& line, const char*) {
       line.FProxy = TProxyRequest{TProxyRequest::TFrom::None, {}};
       return std::string();
     }},
    {"retries", 0, "N", TOffered::Both,
     "make a request up to N times more (0 to 100; default 0) when the\n"
     "connection is refused, reset or times out, the transfer is cut,\n"
     "or the answer is 429, 502, 503 or 504; the waits grow from 1 s\n"
     "(the server's Retry-After, up to 120 s, when it gives one), each\n"
     "try a \"~~ \" line in the log",
     [](TCommandLine& line, const char* value) {
       line.FRetries = CountOf(value, 0, 100);
       return std::string(line.FRetries ? "" : KMsgRetries);
     }},
    {"wait", 0, "SECONDS", TOffered::Both,
     "pause SECONDS (0 to 3600, such as 2 or 0.5) between the requests\n"
     "of each connection (default 0)",
     [](TCommandLine& line, const char* value) {
       line.FWait = WaitOf(value);
       return std::string(line.FWait ? "" : KMsgWait);
     }},
    {"tag", 0, "NAME", TOffered::Both,
     "mirror branch or tag NAME instead of what the source lists (ViewVC,\n"
     "ViewCVS 0.9 and FreeBSD-CVSweb), in a folder of its own",
     [](TCommandLine& line, const char* value) {
       line.FTag = value;
       return std::string(*value ? "" : KMsgTag);
     }},
    {"user", 0, "NAME", TOffered::Both,
     "log in as NAME when the server asks (HTTP Basic); the password\n"
     "from --password-file, else asked for (on the terminal, without\n"
     "echo; the window: in a dialog). Without --user: the host's login\n"
     "in $NETRC or ~/.netrc, if any",
     [](TCommandLine& line, const char* value) {
       line.FUser = value;
       if (!*value) return std::string(KMsgUser);
       return std::string(line.FUser->find(':') == std::string::npos ? "" : KMsgUserWithColon);
     }},
    {"password-file", 0, "FILE", TOffered::Both,
     "the password of --user is the first line of FILE",
     [](TCommandLine& line, const char* value) { return line.FPasswordFile = value, std::string(); }},
    {"allow-plain-password", 0, nullptr, TOffered::Both,
     "send the login over plain http too, where anyone on the way can\n"
     "read it (default: only over https)",
     [](TCommandLine& line, const char*) { return line.FTransport.FAllowPlainPassword = true, std::string(); }},
    {"console", 0, nullptr, TOffered::CliOnly, "show the head of each response on stderr",
     [](TCommandLine& line, const char*) { return line.FShowConsole = true, std::string(); }},
    {"help", 'h', nullptr, TOffered::Both, "show this text",
     [](TCommandLine& line, const char*) { return line.FHelp = true, std::string(); }},
    {"version", 0, nullptr, TOffered::Both, "show the version",
     [](TCommandLine& line, const char*) { return line.FVersion = true, std::string(); }},
};

// getopt_long's code for a row: above every byte, so no letter is taken for one.
constexpr int KFirstRowCode = 256;
constexpr int KRowCount = static_cast<int>(std::size(KOptions));

bool IsOffered(const TOptionRow& row, TFrontEnd frontEnd) {
  return row.FOffered == TOffered::Both || frontEnd == TFrontEnd::Cli;
}

// Where the help of every option starts.
constexpr std::size_t KHelpColumn = 21;

// "  -h, --help         show this text": the option, then its help, each line of it under the
// help column (on a line of its own when the option reaches the column).
std::string HelpLines(const TOptionRow& row) {
  std::string text = "  ";
  if (row.FLetter) text += std::string("-") + row.FLetter + ", ";
  text += std::string("--") + row.FName;
  if (row.FValue) text += std::string(" ") + row.FValue;
  const std::string indent(KHelpColumn, ' ');
  text += text.size() + 2 <= KHelpColumn ? std::string(KHelpColumn - text.size(), ' ') : "\n" + indent;
  for (const char* c = row.FHelp; *c; ++c) text += *c == '\n' ? "\n" + indent : std::string(1, *c);
  return text + "\n";
}

std::string OptionsText(TFrontEnd frontEnd) {
  std::string text;
  for (const TOptionRow& row : KOptions)
    if (IsOffered(row, frontEnd)) text += HelpLines(row);
  return text;
}

std::string Usage(TFrontEnd frontEnd) {
  if (frontEnd == TFrontEnd::Window)
    return "Usage: pelmor [options] [SOURCE]\n"
           "Opens the window, its source box holding SOURCE (or the last source used).\n"
           "\n" +
           OptionsText(frontEnd) +
           "\n"
           "Exit status: 0 the window was closed; 2 the command line was wrong (an unknown\n"
           "option, a missing value), or there is no display to open the window on\n"
           "(pelmor-cli does the same work without one).\n";
  return "Usage: pelmor-cli [options] SOURCE\n"
         "Mirrors the listing at SOURCE (for example http://host/cgi-bin/viewcvs.cgi/mod/ or\n"
         "https://host:8443/cgi-bin/viewvc.cgi/mod/)\n"
         "and every file revision below it that changed since the last run.\n"
         "\n" +
         OptionsText(frontEnd) +
         "\n"
         "stdout carries the log: \">> \" before each request, \"-- \" for each file already\n"
         "current, \"!! \" for a target refused or (with --keep-going) a file that failed,\n"
         "\"~~ \" for a request made again (--retries), \"== \" for where the mirror is;\n"
         "stderr the summary at the end.\n"
         "\n"
         "Exit status: 0 done; 1 a failure ended the crawl or a target failed; 2 the command\n"
         "line was wrong (an unknown option, a missing value, no SOURCE or one that is no\n"
         "http:// or https:// address), and nothing was asked or written; 130 stopped by\n"
         "Ctrl-C (a second Ctrl-C gives up the transfer in progress).\n";
}

std::vector<option> LongOptions(TFrontEnd frontEnd) {
  std::vector<option> options;
  for (int i = 0; i < KRowCount; ++i)
    if (IsOffered(KOptions[i], frontEnd))
      options.push_back({KOptions[i].FName, KOptions[i].FValue ? required_argument : no_argument, nullptr, KFirstRowCode + i});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// ":h": a missing value reported as ':', then the letters of the short forms.
std::string ShortOptions(TFrontEnd frontEnd) {
  std::string letters = ":";
  for (const TOptionRow& row : KOptions)
    if (row.FLetter && IsOffered(row, frontEnd)) letters += row.FLetter + std::string(row.FValue ? ":" : "");
  return letters;
}

// The row of a code getopt_long returned, a short form's letter included; null for none.
const TOptionRow* RowOf(int code) {
  if (code >= KFirstRowCode && code < KFirstRowCode + KRowCount) return &KOptions[code - KFirstRowCode];
  for (const TOptionRow& row : KOptions)
    if (row.FLetter && row.FLetter == code) return &row;
  return nullptr;
}

// The option getopt_long has just refused: a short one by its letter, a long one by the word
// it stepped over (without any "=value").
std::string OffendingOption(char* const* argv) {
  if (optopt > 0 && optopt < KFirstRowCode) return std::string("-") + static_cast<char>(optopt);
  const std::string word = argv[optind - 1];
  return word.substr(0, word.find('='));
}

// getopt_long keeps its place in globals: one parse at a time.
std::mutex gParseLock;

}  // namespace

const char* ProgramName(TFrontEnd frontEnd) { return frontEnd == TFrontEnd::Cli ? "pelmor-cli" : "pelmor"; }

std::string UsageText(TFrontEnd frontEnd) { return Usage(frontEnd); }

TParsedCommandLine ParseCommandLine(TFrontEnd frontEnd, const std::vector<std::string>& args) {
  std::vector<std::string> words = {ProgramName(frontEnd)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::vector<option> longOptions = LongOptions(frontEnd);
  const std::string shortOptions = ShortOptions(frontEnd);

  std::lock_guard lock(gParseLock);
  optind = 0;  // 0 makes glibc start over, permutation state included
  opterr = 0;  // our own messages, after our own program name
  TCommandLine line;
  const int argc = static_cast<int>(words.size());
  for (;;) {
    const int code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == ':') return {std::nullopt, OffendingOption(argv.data()) + " needs a value"};
    const TOptionRow* row = RowOf(code);
    if (!row) {
      if (optopt >= KFirstRowCode) return {std::nullopt, OffendingOption(argv.data()) + " takes no value"};
      return {std::nullopt, "unknown option " + OffendingOption(argv.data())};
    }
    if (std::string error = row->FSet(line, optarg); !error.empty()) return {std::nullopt, error};
  }
  const int operands = argc - optind;
  if (operands > 1) return {std::nullopt, "only one SOURCE may be given"};
  if (operands == 1) line.FSource = argv[optind];
  const bool needSource = frontEnd == TFrontEnd::Cli && !line.FHelp && !line.FVersion;
  if (needSource && !line.FSource) return {std::nullopt, "no SOURCE given"};
  if (line.FPasswordFile && !line.FUser) return {std::nullopt, KMsgPasswordWithoutUser};
  return {line, {}};
}
