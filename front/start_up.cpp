/*
 * Turns the arguments and environment into what a crawl runs on, with one TCommandLine passed from
 * step to step. StartUp fills it, TakeLogin adds the login to its transport options, and
 * ApplyCrawlSettings copies those options to the control, so a login taken after that step would
 * not reach it. In StartUp and TakeLogin a returned number is the exit status and nothing means go
 * on.
 */
#include "front/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "crawl/credentials.h"
#include "http/source_address.h"
#include "platform/allocator_tuning.h"
#include "platform/crawl_error.h"
#include "platform/exe_path.h"
#include "platform/mirror_folder.h"
#include "platform/visible_text.h"

std::optional<int> StartUp(TFrontEnd frontEnd, int argc, char** argv, TCommandLine& line) {
  TuneAllocatorForCrawls();
  // Needs argc of at least 1; at exactly 1 the range is empty and no arguments are parsed.
  const TParsedCommandLine parsed = ParseCommandLine(frontEnd, std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.FLine) {
    Say(frontEnd, parsed.FError);
    std::fputs(UsageText(frontEnd).c_str(), stderr);
    return 2;
  }
  // Replaces the whole of `line`, so the proxy variables must be stored after it; a usage error
  // leaves the caller's `line` untouched.
  line = *parsed.FLine;
  // Read here, once, so the engine sees no environment of its own.
  line.FTransport.FProxyEnvironment = ReadProxyEnvironment([](const char* name) { return std::getenv(name); });
  if (line.FHelp) return std::fputs(UsageText(frontEnd).c_str(), stdout), 0;
  if (line.FVersion) return std::printf("%s %s\n", ProgramName(frontEnd), PELMOR_VERSION), 0;
  return std::nullopt;
}

void Say(TFrontEnd frontEnd, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", ProgramName(frontEnd), message.c_str());
}

std::optional<std::string> MirrorRootOf(TFrontEnd frontEnd, const TCommandLine& line, const std::string& chosenBefore) {
  if (line.FMirrorRoot) return MirrorRootFrom(*line.FMirrorRoot);
  if (!chosenBefore.empty()) return MirrorRootFrom(chosenBefore);
  try {
    return DefaultMirrorRoot(DirectoryWithoutSeparator(ExecutableFileName()));
  } catch (const std::exception& e) {
    Say(frontEnd, e.what());
    return std::nullopt;
  }
}

std::optional<int> TakeLogin(TFrontEnd frontEnd, TCommandLine& line, const std::string& source,
                             const std::function<std::optional<std::string>(const std::string& user)>& askPassword) {
  if (!line.FUser) return std::nullopt;
  try {
    // Settled before the password is sought, so a bad address returns 2 without asking the user
    // anything.
    line.FTransport.FLoginFor = LoginOriginOf(ParseSourceAddress(source));
  } catch (const ECrawlError& e) {
    Say(frontEnd, VisibleText(e.Message()));
    return 2;
  }
  std::optional<std::string> password;
  try {
    password = line.FPasswordFile ? ReadPasswordFile(*line.FPasswordFile) : askPassword(*line.FUser);
  } catch (const ECrawlError& e) {
    Say(frontEnd, VisibleText(e.Message()));
    return 1;
  } catch (const std::exception& e) {
    Say(frontEnd, e.what());
    return 1;
  }
  // Tests presence, not text: an empty password still makes a login.
  if (!password) return 1;
  line.FTransport.FLogin = TLogin{*line.FUser, std::move(*password)};
  return std::nullopt;
}

void ApplyCrawlSettings(const TCommandLine& line, TCrawlControl& control) {
  TTransportOptions transport = line.FTransport;
  // The options are handed over as one value, so without a proxy option the control's own request
  // is carried into them first.
  transport.FProxyRequest = line.FProxy.value_or(control.ProxyRequest());
  control.SetTransportOptions(transport);
  // Presence decides here too: a given false or 0 is passed on, so FRetries holding 0 calls
  // SetRetries(0).
  if (line.FKeepGoing) control.SetKeepGoing(*line.FKeepGoing);
  if (line.FConnections) control.SetConnections(*line.FConnections);
  if (line.FKeepAlive) control.SetKeepAlive(*line.FKeepAlive);
  if (line.FCompressed) control.SetCompressed(*line.FCompressed);
  if (line.FTag) control.SetTag(*line.FTag);
  if (line.FRetries) control.SetRetries(*line.FRetries);
  if (line.FWait) control.SetWait(*line.FWait);
}
