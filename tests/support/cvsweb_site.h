// What the FreeBSD-CVSweb tests share: the recording of that server, a crawl by the built
// pelmor-cli, and the checks of a mirrored module against the recording's checkout.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/shared_dir.h"

inline const std::string KCvswebScript = "/cgi-bin/cvsweb/";

inline std::filesystem::path CvswebRecording() { return SharedDir() / "peers" / "cvsweb-3.0.6"; }

#define REQUIRE_CVSWEB_RECORDING()                                                                  \
  do {                                                                                              \
    if (!std::filesystem::exists(CvswebRecording() / "manifest.tsv"))                               \
      GTEST_SKIP() << "the FreeBSD-CVSweb recording is not at " << CvswebRecording().string()      \
                   << " (../shared is absent in this checkout)";                                    \
  } while (0)

// One crawl by pelmor-cli, as its output tells it.
struct TCliCrawl {
  int FExitCode = -1;
  std::string FStderr;
  std::vector<std::string> FRequested;  // the targets of its ">> " lines, in order
  int FCurrent = 0;                     // its "-- " lines
};

// Runs pelmor-cli on a source with the given mirror root and further options.
TCliCrawl CrawlWithCli(const std::string& mirrorRoot, const std::string& source,
                       const std::vector<std::string>& options = {});

// The targets of a crawl that are downloads of the script (".../~checkout~/...").
std::set<std::string> DownloadsOf(const std::vector<std::string>& requested);

// The live files of a module of the recording's checkout (path from the module, as
// heads.tsv writes it, raw bytes) with their head revisions.
std::map<std::string, std::string> HeadsOfModule(const std::string& module);

// The download target the server gives a file's bytes from, for a path as heads.tsv writes it.
std::string DownloadTarget(const std::string& path, const std::string& revision);

// Checks (gtest) that each file is in the mirror under the listing's path (its name in
// UTF-8), with the bytes given by `expected` (path to bytes) and its revision in its
// folder's store.
void ExpectMirrored(const std::string& mirrorRoot, const std::map<std::string, std::string>& heads,
                    const std::map<std::string, std::string>& expected);

// The bytes of each live file of a module in the recording's checkout.
std::map<std::string, std::string> CheckoutBytes(const std::map<std::string, std::string>& heads);

// True when something below `folder` is named `name`.
bool HasEntryNamed(const std::filesystem::path& folder, const std::string& name);
