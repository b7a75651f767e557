/*
 * Runs a real Apache that asks for a Basic login and passes admitted requests to a backend server,
 * over http and, given a certificate, over https too. The constructor lays out everything in one
 * folder, has the configuration checked, starts Apache and returns once its ports listen, or
 * throws with the failing program's messages. Tests call MissingForAuthFront first and skip on a
 * non-empty answer. The log readers open files in that same folder, so their names must match the
 * configuration's.
 */
#include "tests/support/basic_auth_front.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const KApache = "/usr/sbin/apache2";
const char* const KHtpasswd = "/usr/bin/htpasswd";
const char* const KModules = "/etc/apache2/mods-available";

std::string ConfigurationOf(const std::string& folder, const std::string& backend, bool tls,
                            const std::optional<TIssuedCertificate>& certificate) {
  std::ostringstream conf;
  // These Defines stand before the Includes because Debian's module .conf files may use the
  // variables, which its own start script would otherwise set.
  conf << "Define APACHE_RUN_DIR " << folder << "/run\n"
       << "Define APACHE_LOCK_DIR " << folder << "/lock\n"
       << "Define APACHE_LOG_DIR " << folder << "/log\n"
       << "ServerRoot \"" << folder << "\"\n"
       << "DefaultRuntimeDir " << folder << "/run\n"
       << "PidFile " << folder << "/run/apache2.pid\n"
       << "Mutex file:" << folder << "/lock default\n"
       << "User www-data\nGroup www-data\n"
       << "ErrorLog " << folder << "/log/error.log\nLogLevel warn\n";
  // proxy comes before proxy_http, which needs its symbols when it loads.
  std::vector<std::string> modules = {"mpm_event", "authz_core", "authn_core", "authn_file",
                                      "auth_basic", "authz_user", "proxy", "proxy_http", "filter", "deflate"};
  // ssl.conf names the types of certificate files, which mod_mime reads.
  if (tls) modules.insert(modules.end(), {"mime", "socache_shmcb", "ssl"});
  for (const auto& m : modules) {
    conf << "Include " << KModules << "/" << m << ".load\n";
    // Including a file that does not exist is an error, and some modules have no .conf.
    if (fs::exists(std::string(KModules) + "/" + m + ".conf")) conf << "Include " << KModules << "/" << m << ".conf\n";
  }
  conf << "Listen " << KAuthFrontAddress << ":80\n"
       << "ServerName " << KAuthFrontAddress << "\n"
       << "KeepAlive On\n"
       << "LogFormat \"%u %r %>s\" auth\n"
       << "CustomLog " << folder << "/log/access.log auth\n"
       << "CustomLog " << folder << "/log/coding.log \"%u %r %>s %{Content-Encoding}o %{Proxy-Authorization}i\"\n"
       << "<Location \"/\">\n"
       << "  AuthType Basic\n  AuthName \"Pelmor tests\"\n  AuthBasicProvider file\n"
       << "  AuthUserFile " << folder << "/htpasswd\n  Require valid-user\n"
       // Compressed only for a request that asks (Accept-Encoding), as a site's owner sets it.
       << "  SetOutputFilter DEFLATE\n"
       << "</Location>\n"
       << "ProxyPass \"/\" \"" << backend << "/\"\n"
       << "ProxyPassReverse \"/\" \"" << backend << "/\"\n";
  // The virtual host inherits the login, the proxying and the logs from the main server, so
  // requests on both ports land in the same files.
  if (certificate)
    conf << "Listen " << KAuthFrontAddress << ":443\n"
         << "<VirtualHost " << KAuthFrontAddress << ":443>\n"
         << "  SSLEngine on\n"
         << "  SSLCertificateFile " << certificate->FCertFile << "\n"
         << "  SSLCertificateKeyFile " << certificate->FKeyFile << "\n"
         << "</VirtualHost>\n";
  return conf.str();
}

}  // namespace

std::string MissingForAuthFront() {
  if (!IsMachineRoot()) return "the Apache front needs root (it binds port 80 and drops to www-data)";
  for (const char* path : {KApache, KHtpasswd})
    if (!fs::exists(path)) return std::string(path) + " is not installed (apt-get install apache2 apache2-utils)";
  // Only these four are looked up; the lack of another module shows when the constructor's -t run
  // fails.
  for (const char* module : {"proxy_http", "auth_basic", "ssl", "deflate"})
    if (!fs::exists(std::string(KModules) + "/" + module + ".load"))
      return std::string("Apache's module ") + module + " is missing from " + KModules;
  return {};
}

TBasicAuthFront::TBasicAuthFront(const std::string& folder, const std::string& user, const std::string& password,
                                 const std::string& backend, const std::optional<TIssuedCertificate>& tls)
    : FFolder(folder) {
  for (const char* sub : {"run", "lock", "log"}) fs::create_directories(folder + "/" + sub);
  // Apache's workers run as www-data and must pass through this folder to read htpasswd while
  // serving; the folders above must let them through too.
  chmod(folder.c_str(), 0755);
  // Bcrypt, as a site's owner would make it today.
  const auto made = RunProgram({KHtpasswd, "-c", "-b", "-B", folder + "/htpasswd", user, password}, 30s);
  if (made.FExitCode != 0) throw std::runtime_error("htpasswd failed: " + made.FStderr);
  chmod((folder + "/htpasswd").c_str(), 0644);
  const std::string conf = folder + "/apache2.conf";
  std::ofstream(conf) << ConfigurationOf(folder, backend, tls.has_value(), tls);
  // -t parses the configuration and exits, so a mistake in it is reported at once instead of after
  // a wait for the port.
  const auto checked = RunProgram({KApache, "-d", folder, "-f", conf, "-t"}, 30s);
  if (checked.FExitCode != 0) throw std::runtime_error("Apache refuses its configuration: " + checked.FStderr);
  // -DFOREGROUND keeps Apache from detaching, so the process started here stays the server's
  // parent.
  FApache = std::make_unique<TBackgroundProgram>(
      std::vector<std::string>{KApache, "-d", folder, "-f", conf, "-DFOREGROUND"}, folder + "/log/start.log");
  const bool up = WaitForListener(KAuthFrontAddress, 80, 20s) && (!tls || WaitForListener(KAuthFrontAddress, 443, 20s));
  if (!up)
    throw std::runtime_error("Apache did not start: " + ReadFileBytes(folder + "/log/start.log") +
                             ReadFileBytes(folder + "/log/error.log"));
}

namespace {

// Reads the whole log anew at each call; a caller can take the line count before a crawl as the
// index of its first request.
std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> TBasicAuthFront::Requests() const { return LinesOf(FFolder + "/log/access.log"); }

std::vector<std::string> TBasicAuthFront::RequestsAndCodings() const { return LinesOf(FFolder + "/log/coding.log"); }
