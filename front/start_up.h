// What both front ends do before their own work: read the command line (answering --help,
// --version and a usage error), find the mirror root, and hand the crawl settings the
// options chose to the crawl control.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "crawl/crawl_control.h"
#include "front/options.h"

// Tunes the allocator for crawls, then reads the command line into `line`, and the proxy
// variables of the environment into its transport options. Returns the exit
// status when the program is done already: 0 after printing --help or --version, 2 after a
// usage error (said on stderr, with the usage); nothing when the program goes on.
std::optional<int> StartUp(TFrontEnd frontEnd, int argc, char** argv, TCommandLine& line);

// Says "<program>: <message>" on stderr.
void Say(TFrontEnd frontEnd, const std::string& message);

// Where the mirror goes: the --mirror-root folder, else `chosenBefore` (the window's last
// choice) when not empty, else the default mirror root. Nothing after saying the reason
// on stderr when there is no default folder to be had.
std::optional<std::string> MirrorRootOf(TFrontEnd frontEnd, const TCommandLine& line,
                                        const std::string& chosenBefore = {});

// Puts the login the command line gives into its transport options, for the server of
// `source` alone: --user with the first line of --password-file, or with what `askPassword`
// gets for the user (nothing: given up). Without --user, nothing is done: the crawl looks in
// the netrc file itself. Returns 1 after saying why on stderr when the password file cannot
// be read or the password was not given, and 2 when `source` is no address; nothing when
// the program goes on.
std::optional<int> TakeLogin(TFrontEnd frontEnd, TCommandLine& line, const std::string& source,
                             const std::function<std::optional<std::string>(const std::string& user)>& askPassword);

// Hands the settings given on the command line to `control` (a setting not given keeps the
// control's own); only while idle.
void ApplyCrawlSettings(const TCommandLine& line, TCrawlControl& control);
