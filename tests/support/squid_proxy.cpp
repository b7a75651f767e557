/*
 * Runs squid as a child process for a test. The constructor writes the hosts, password and
 * configuration files into the given folder, starts squid on them and returns once its port
 * answers; after that the object only builds the proxy's URL and reads the logs back. The log
 * format set in Configuration is the one AccessLog takes apart, so the two have to change
 * together.
 */
#include "tests/support/squid_proxy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const KSquid = "/usr/sbin/squid";
const char* const KAddress = "127.0.0.3";
const int KPort = 3128;

// The password file of squid's Basic helper: "user:" and the password in MD5 crypt.
std::string PasswordLine(const std::string& user, const std::string& password) {
  const TRunResult crypt = RunProgram({"/usr/bin/openssl", "passwd", "-1", password}, 30s);
  if (crypt.FExitCode != 0) throw std::runtime_error("openssl passwd: " + crypt.FStderr);
  // The output of openssl ends with a newline, which also ends the line of the password file.
  return user + ":" + crypt.FStdout;
}

std::string Configuration(const std::string& folder, TSquidProxy::TAccess access) {
  // Unbuffered logs let a test read an entry as soon as squid writes it, and strip_query_terms
  // keeps the query in the logged address. A shutdown lifetime of 0 keeps squid from waiting for
  // open connections when it is told to stop.
  std::string conf = "http_port " + std::string(KAddress) + ":" + std::to_string(KPort) + "\n" +
                     "pid_filename " + folder + "/squid.pid\n"
                     // Each request or tunnel: the client's port (one per connection), the
                     // method, the address asked for, the status.
                     "logformat pelmor %>p %rm %ru %>Hs\n"
                     "access_log stdio:" + folder + "/access.log pelmor\n"
                     "buffered_logs off\n"
                     "strip_query_terms off\n"
                     "cache_log " + folder + "/cache.log\n"
                     "cache_store_log none\n"
                     "coredump_dir " + folder + "\n"
                     "hosts_file " + folder + "/hosts\n"
                     // Nothing is kept: every request of a crawl reaches the origin.
                     "cache deny all\n"
                     "cache_mem 8 MB\n"
                     "cache_effective_user proxy\n"
                     "shutdown_lifetime 0 seconds\n"
                     "dns_nameservers 127.0.0.1\n"
                     "forwarded_for delete\n";
  switch (access) {
    case TSquidProxy::TAccess::Open:
      return conf + "http_access allow all\n";
    case TSquidProxy::TAccess::Password:
      // squid takes http_access lines in order and stops at the first match. Checking `known`
      // needs credentials, so a request without them gets the 407; REQUIRED matches any user the
      // helper accepts.
      return conf + "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + folder + "/passwd\n" +
             "auth_param basic realm proxy\n"
             "acl known proxy_auth REQUIRED\n"
             "http_access allow known\n"
             "http_access deny all\n";
    case TSquidProxy::TAccess::Refuse:
      return conf + "http_access deny all\n";
  }
  // None of the enumerators gets here; it gives the function a result for any other value.
  return conf;
}

}  // namespace

// Names the first obstacle only; an empty result means none was found. The helper and openssl are
// asked for whatever the access mode, though only Password uses them.
std::string MissingForSquid() {
  if (!IsMachineRoot()) return "squid needs the machine's root (it drops to its own user, proxy)";
  for (const char* path : {KSquid, "/usr/lib/squid/basic_ncsa_auth", "/usr/bin/openssl"})
    if (!fs::exists(path)) return std::string(path) + " is not installed (apt-get install squid openssl)";
  return {};
}

TSquidProxy::TSquidProxy(const std::string& folder, TAccess access, const std::vector<std::string>& hosts,
                         const std::string& user, const std::string& password)
    : FFolder(folder) {
  fs::create_directories(FFolder);
  // squid's own user writes its logs here and reads the files; the parents must let it in.
  for (fs::path at = FFolder; at.has_relative_path() && at != at.root_path(); at = at.parent_path()) {
    struct stat st {};
    // Adds just the search bit for others, so a parent with 0700 becomes 0701: squid's user can
    // pass through it but not list it.
    if (stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) chmod(at.c_str(), st.st_mode | S_IXOTH);
  }
  // chmod is not subject to the umask, so squid's user can create its logs here whatever the umask
  // is.
  chmod(FFolder.c_str(), 0777);
  std::string hostLines;
  for (const std::string& host : hosts) hostLines += host + "\n";
  WriteFileBytes(FFolder + "/hosts", hostLines);
  if (access == TAccess::Password) WriteFileBytes(FFolder + "/passwd", PasswordLine(user, password));
  WriteFileBytes(FFolder + "/squid.conf", Configuration(FFolder, access));
  // Makes the files readable to squid's user under any umask. Without TAccess::Password there is
  // no passwd file, and the failed chmod for it is ignored.
  for (const char* file : {"/hosts", "/passwd", "/squid.conf"}) chmod((FFolder + file).c_str(), 0644);
  // The files have to be complete by now, as squid reads its configuration on starting. -N keeps
  // it in the foreground, so the process started here is the proxy itself and not a parent that
  // forks and leaves.
  FProgram = std::make_unique<TBackgroundProgram>(
      std::vector<std::string>{KSquid, "-N", "-f", FFolder + "/squid.conf"}, FFolder + "/squid.out");
  // FProgram is already constructed, so a throw from here still destroys it, although ~TSquidProxy
  // does not run.
  if (!WaitForListener(KAddress, KPort, 30s))
    throw std::runtime_error("squid did not listen on " + Url() + ": " + CacheLog() + ReadFileBytes(FFolder + "/squid.out"));
}

// Destroys FProgram but leaves the folder, so the logs stay there.
TSquidProxy::~TSquidProxy() = default;

// The credentials go in as given; characters special in a URL have to be percent-encoded already.
std::string TSquidProxy::Url(const std::string& credentials) const {
  return "http://" + (credentials.empty() ? std::string() : credentials + "@") + KAddress + ":" + std::to_string(KPort);
}

std::vector<std::string> TSquidProxy::AccessLog() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(FFolder + "/access.log"));
  for (std::string line; std::getline(in, line);) {
    // A connection closed before any request, as the wait for squid's port makes.
    const auto method = line.find(' ') + 1;
    // In "40312 - ..." the method starts at 6 and is "-", so the line is left out; "40312 GET ..."
    // stays. In a line without a space npos + 1 wraps to 0, so compare starts at the front and
    // cannot throw.
    if (line.compare(method, 2, "- ") != 0) lines.push_back(line);
  }
  return lines;
}

std::string TSquidProxy::CacheLog() const { return ReadFileBytes(FFolder + "/cache.log"); }
