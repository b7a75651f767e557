/*
 * Runs the built command-line program and checks the mirror it leaves against a recording.
 * CrawlWithCli sorts the program's output into requested targets and a count of current files.
 * HeadsOfModule supplies the paths and revisions, CheckoutBytes reads the recorded bytes for those
 * same paths, and ExpectMirrored takes both maps and compares them with the files and stores on
 * disk.
 */
#include "tests/support/cvsweb_site.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/utf8_text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TCliCrawl CrawlWithCli(const std::string& mirrorRoot, const std::string& source,
                       const std::vector<std::string>& options) {
  std::vector<std::string> command = {PELMOR_CLI_PATH, "--mirror-root", mirrorRoot};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(source);
  // A run that exceeds the limit yields exit code -1, and the lines it printed before that are
  // still counted.
  const auto run = RunProgram(command, std::chrono::seconds(100));
  TCliCrawl crawl{run.FExitCode, run.FStderr, {}, 0};
  std::istringstream lines(run.FStdout);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(">> ", 0) == 0) crawl.FRequested.push_back(line.substr(3));
    if (line.rfind("-- ", 0) == 0) ++crawl.FCurrent;
  }
  return crawl;
}

// Being a set, the result hides repeats: a file requested twice appears once.
std::set<std::string> DownloadsOf(const std::vector<std::string>& requested) {
  std::set<std::string> downloads;
  for (const auto& target : requested)
    if (target.find("/~checkout~/") != std::string::npos) downloads.insert(target);
  return downloads;
}

std::map<std::string, std::string> HeadsOfModule(const std::string& module) {
  std::map<std::string, std::string> heads;
  std::istringstream in(ReadFileBytes(CvswebRecording() / "heads.tsv"));
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    // The slash keeps other modules out: "src" accepts src/a.c but not src2/a.c.
    if (line.rfind(module + "/", 0) == 0 && tab != std::string::npos) heads[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return heads;
}

std::string DownloadTarget(const std::string& path, const std::string& revision) {
  // The server's own links: every byte but letters, digits, "-._~" and "/" escaped.
  std::string encoded;
  // The byte must be unsigned to index the digits: 0xE4 gives 14 and 4, hence "%E4".
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      encoded += static_cast<char>(c);
      continue;
    }
    const char* hex = "0123456789ABCDEF";
    encoded += {'%', hex[c >> 4], hex[c & 15]};
  }
  return KCvswebScript + "~checkout~/" + encoded + "?rev=" + revision;
}

void ExpectMirrored(const std::string& mirrorRoot, const std::map<std::string, std::string>& heads,
                    const std::map<std::string, std::string>& expected) {
  for (const auto& [path, revision] : heads) {
    // On disk the name is UTF-8; the store keeps it as the server has it.
    const std::string local = mirrorRoot + KCvswebScript + Utf8TextOf(path);
    // `expected` needs every path of `heads`, because at() throws for one that is absent.
    EXPECT_EQ(ReadFileBytes(local), expected.at(path)) << path;
    const auto slash = path.rfind('/');
    const std::string store = ReadFileBytes(mirrorRoot + KCvswebScript + path.substr(0, slash) + "/Pelmor.ini");
    // The newlines on both sides demand a whole line, so a.c=1.4 matches neither ba.c=1.4 nor
    // a.c=1.41.
    EXPECT_NE(store.find("\n" + path.substr(slash + 1) + "=" + revision + "\n"), std::string::npos) << path;
  }
}

std::map<std::string, std::string> CheckoutBytes(const std::map<std::string, std::string>& heads) {
  std::map<std::string, std::string> bytes;
  for (const auto& [path, revision] : heads) bytes[path] = ReadFileBytes(CvswebRecording() / "checkout" / path);
  return bytes;
}

bool HasEntryNamed(const fs::path& folder, const std::string& name) {
  std::error_code ignored;
  // If the folder cannot be opened, the iterator starts at its end and the answer is false.
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (entry.path().filename() == name) return true;
  return false;
}
