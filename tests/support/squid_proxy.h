// A real HTTP proxy for the tests: Debian's squid, run in the test's private network with a
// configuration the test writes into a folder of its own. It is told the origin servers'
// names in a hosts file of its own, which the crawler cannot read: a source named so is
// reached through the proxy or not at all.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

class TSquidProxy {
public:
  enum class TAccess {
    Open,      // lets every request and tunnel through
    Password,  // asks for Basic credentials (407) and lets through those of its password file
    Refuse,    // refuses every request and tunnel (403)
  };
  // Starts squid on address:port (127.0.0.3:3128 by default) with its state in `folder`
  // (created; reachable by squid's own user), resolving each "name address" of `hosts`.
  // With TAccess::Password the password file holds user and password. Throws
  // std::runtime_error when squid does not listen in time.
  TSquidProxy(const std::string& folder, TAccess access, const std::vector<std::string>& hosts,
              const std::string& user = "alice", const std::string& password = "s3cret");
  ~TSquidProxy();
  TSquidProxy(const TSquidProxy&) = delete;
  TSquidProxy& operator=(const TSquidProxy&) = delete;

  // "http://127.0.0.3:3128", with "user:password@" before the host when asked.
  std::string Url(const std::string& credentials = {}) const;
  // The lines of squid's access log so far, one per request or tunnel it handled as it
  // ended (connections closed before any request left out): the client's port, the method, the address asked for and the status
  // ("40312 GET http://origin.test/m/ 200", "40314 CONNECT origin.test:443 200").
  std::vector<std::string> AccessLog() const;
  // squid's own messages, for a test that fails.
  std::string CacheLog() const;

private:
  std::string FFolder;
  std::unique_ptr<TBackgroundProgram> FProgram;
};

// Why squid cannot run here, or nothing: it needs the machine's root (it drops to its own
// user) and the squid package.
std::string MissingForSquid();

// Skips the current test, saying why, when squid cannot run here.
#define REQUIRE_SQUID()                                                   \
  do {                                                                    \
    if (const auto missing = MissingForSquid(); !missing.empty())         \
      GTEST_SKIP() << missing;                                            \
  } while (0)
