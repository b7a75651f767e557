// A real Apache in front of a server of the tests' private network: every target asks for
// HTTP Basic authentication (mod_auth_basic, a password file made by htpasswd), and what
// passes is handed on to the server behind it (mod_proxy_http), its answers compressed by
// mod_deflate when a request asks. It listens on 127.0.0.3:80, and with a certificate also
// on 127.0.0.3:443 over TLS.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_ca.h"

inline constexpr const char* KAuthFrontAddress = "127.0.0.3";

// Why the front cannot run here (Apache binds port 80 and drops to www-data, so it needs
// the machine's root), or nothing.
std::string MissingForAuthFront();

class TBasicAuthFront {
public:
  // Runs Apache with its configuration, password file and logs in `folder` (which www-data
  // must be able to reach), letting `user` in with `password` and handing the requests on
  // to `backend` ("http://127.0.0.2"). Throws std::runtime_error with Apache's reason when
  // it does not start.
  TBasicAuthFront(const std::string& folder, const std::string& user, const std::string& password,
                  const std::string& backend, const std::optional<TIssuedCertificate>& tls = std::nullopt);
  TBasicAuthFront(const TBasicAuthFront&) = delete;
  TBasicAuthFront& operator=(const TBasicAuthFront&) = delete;

  // One line per request Apache answered: the user it let in ("-" for none), the request
  // line and the status, as "ann GET /x HTTP/1.0 200".
  std::vector<std::string> Requests() const;
  // The same lines, each followed by the Content-Encoding of its answer and the
  // Proxy-Authorization its request came with ("-" for none): "ann GET /x HTTP/1.1 200 gzip -".
  std::vector<std::string> RequestsAndCodings() const;

private:
  std::string FFolder;
  std::unique_ptr<TBackgroundProgram> FApache;
};
