// Apache with mod_deflate in front of the recorded FreeBSD-CVSweb (replayed byte for byte),
// from a configuration of this test's own in a temporary folder, in its private network:
// with --compressed, over a connection per target and over kept ones, both modules are
// mirrored byte for byte as without it, and Apache's log shows that every answer went out in
// gzip (a body of a few dozen bytes aside, which mod_deflate sends as it is), each listing in
// less than half the bytes of the plain crawl's (these pages are small: 3 to 8 KB).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string KApache = "/usr/sbin/apache2";
const fs::path KModules = "/etc/apache2/mods-available";

// Why Apache cannot run here, or nothing.
std::string MissingForApache() {
  if (!IsMachineRoot()) return "Apache needs root (it binds port 80 and drops to www-data)";
  for (const fs::path& path : {fs::path(KApache), KModules / "deflate.load", KModules / "proxy_http.load"})
    if (!fs::exists(path)) return path.string() + " is not installed (apt-get install apache2)";
  return {};
}

// One answer in Apache's access log.
struct TLoggedAnswer {
  std::string FTarget;
  int FStatus = 0;
  std::uint64_t FBodyBytes = 0;  // as sent: after compression
  std::string FEncoding;         // its Content-Encoding, "-" for none
};

// Apache on 127.0.0.1:80, passing every request on to the server at `origin` and compressing
// what the viewer sends (its pages and every type it gives files) for a client that asks.
class TDeflatingApache {
public:
  TDeflatingApache(const std::string& folder, const std::string& origin)
      : FFolder(folder), FProgram(Start(folder, origin), folder + "/apache.out") {
    if (!WaitForListener("127.0.0.1", 80, 20s)) throw std::runtime_error("Apache did not start: " + ReadFileBytes(folder + "/error.log"));
  }

  // What the access log holds so far, in order.
  std::vector<TLoggedAnswer> Log() const {
    std::vector<TLoggedAnswer> answers;
    std::istringstream in(ReadFileBytes(FFolder + "/access.log"));
    // "GET /target HTTP/1.0" 200 1234 "gzip"
    for (std::string line; std::getline(in, line);) {
      TLoggedAnswer answer;
      const auto space = line.find(' ');
      const auto version = line.find(" HTTP/");
      const auto end = line.find("\" ", version);
      if (space == std::string::npos || version == std::string::npos || end == std::string::npos) continue;
      answer.FTarget = line.substr(space + 1, version - space - 1);
      std::istringstream rest(line.substr(end + 2));
      std::string bytes;
      rest >> answer.FStatus >> bytes >> answer.FEncoding;
      answer.FBodyBytes = bytes == "-" ? 0 : std::stoull(bytes);
      answer.FEncoding = answer.FEncoding.substr(1, answer.FEncoding.size() - 2);
      answers.push_back(answer);
    }
    return answers;
  }

private:
  static std::vector<std::string> Start(const std::string& folder, const std::string& origin) {
    std::ofstream conf(folder + "/apache2.conf");
    conf << "ServerRoot \"" << folder << "\"\n"
         << "DefaultRuntimeDir " << folder << "\n"
         << "PidFile " << folder << "/apache2.pid\n"
         << "ErrorLog " << folder << "/error.log\n"
         << "LogLevel warn\n"
         << "User www-data\nGroup www-data\n"
         << "Listen 127.0.0.1:80\nServerName 127.0.0.1\n";
    for (const char* module : {"mpm_event", "authz_core", "proxy", "proxy_http", "filter", "deflate"})
      conf << "Include " << (KModules / module).string() << ".load\n";
    // %B: the body's bytes as sent, %{Content-Encoding}o: the coding it went in.
    conf << "LogFormat \"\\\"%r\\\" %>s %B \\\"%{Content-Encoding}o\\\"\" sizes\n"
         << "CustomLog " << folder << "/access.log sizes\n"
         // nocanon: each target goes on as it came, its escapes untouched.
         << "ProxyPass / http://" << origin << "/ nocanon\n"
         // The types FreeBSD-CVSweb gives its pages and its files.
         << "AddOutputFilterByType DEFLATE text/html text/plain text/x-c++src text/x-c++hdr application/octet-stream\n";
    conf.close();
    const auto check = RunProgram({KApache, "-d", folder, "-f", folder + "/apache2.conf", "-t"}, 20s);
    if (check.FExitCode != 0) throw std::runtime_error("Apache refuses its configuration: " + check.FStderr);
    return {KApache, "-d", folder, "-f", folder + "/apache2.conf", "-DFOREGROUND"};
  }

  std::string FFolder;
  TBackgroundProgram FProgram;
};

TEST(CompressedLive, TheMirrorIsTheSameByteForByteAndTheAnswersCameInGzip) {
  REQUIRE_PRIVATE_NETWORK();
  REQUIRE_CVSWEB_RECORDING();
  if (const auto missing = MissingForApache(); !missing.empty()) GTEST_SKIP() << missing;
  TTempDir work;
  const std::string apacheFolder = work.Path() + "/apache";
  fs::create_directory(apacheFolder);
  const TSampleServer viewer(TSampleServer::TMode::Replay, CvswebRecording().string(), "127.0.0.2");
  const TDeflatingApache apache(apacheFolder, "127.0.0.2");

  struct TCrawl {
    const char* FName;
    std::vector<std::string> FOptions;
  };
  const std::vector<TCrawl> crawls = {
      {"plain", {}},
      {"compressed", {"--compressed"}},
      {"compressed, kept connections", {"--compressed", "--keep-alive", "--connections", "4"}},
  };
  std::map<std::string, std::vector<TLoggedAnswer>> logged;
  std::map<std::string, std::map<std::string, std::string>> trees;
  for (const auto& crawl : crawls) {
    SCOPED_TRACE(crawl.FName);
    const std::string mirror = work.Path() + "/" + crawl.FName;
    const std::size_t before = apache.Log().size();
    for (const std::string module : {"mod", "big"}) {
      const auto run = CrawlWithCli(mirror, "http://127.0.0.1" + KCvswebScript + module + "/", crawl.FOptions);
      ASSERT_EQ(run.FExitCode, 0) << run.FStderr;
      const auto heads = HeadsOfModule(module);
      ExpectMirrored(mirror, heads, CheckoutBytes(heads));
    }
    const auto log = apache.Log();
    logged[crawl.FName].assign(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    ASSERT_GT(logged[crawl.FName].size(), 130u);
    trees[crawl.FName] = TreeOf(mirror);
  }
  EXPECT_EQ(trees["compressed"], trees["plain"]);
  EXPECT_EQ(trees["compressed, kept connections"], trees["plain"]);

  std::map<std::string, std::uint64_t> plainListingBytes;
  for (const auto& answer : logged["plain"]) {
    EXPECT_EQ(answer.FStatus, 200) << answer.FTarget;
    EXPECT_EQ(answer.FEncoding, "-") << answer.FTarget;
    if (answer.FTarget.find("~checkout~") == std::string::npos) plainListingBytes[answer.FTarget] = answer.FBodyBytes;
  }
  for (const char* name : {"compressed", "compressed, kept connections"}) {
    SCOPED_TRACE(name);
    int codedFiles = 0;
    for (const auto& answer : logged[name]) {
      EXPECT_EQ(answer.FStatus, 200) << answer.FTarget;
      const auto plain = plainListingBytes.find(answer.FTarget);
      if (plain == plainListingBytes.end()) {
        // mod_deflate sends a body of a few dozen bytes as it is: the recorded files are
        // mostly that small.
        codedFiles += answer.FEncoding == "gzip";
        continue;
      }
      EXPECT_EQ(answer.FEncoding, "gzip") << answer.FTarget;
      EXPECT_LT(answer.FBodyBytes * 2, plain->second) << answer.FTarget;
    }
    EXPECT_GT(codedFiles, 0);
  }
}

}  // namespace
