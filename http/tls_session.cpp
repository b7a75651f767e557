#include "http/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/crawl_error.h"
#include "http/messages.h"

namespace {

int ReadEx(BIO* bio, char* data, size_t len, size_t* done) {
  auto* state = static_cast<TTlsTransport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  *done = 0;
  const int n = ws::Recv(state->FSocket, data, static_cast<int>(std::min<size_t>(len, INT_MAX)), *state->FAbort);
  if (n > 0) {
    *done = static_cast<size_t>(n);
    return 1;
  }
  if (n < 0) state->FSocketFailed = true;
  return 0;
}

int WriteEx(BIO* bio, const char* data, size_t len, size_t* done) {
  auto* state = static_cast<TTlsTransport*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  *done = 0;
  const int n = ws::Send(state->FSocket, data, static_cast<int>(std::min<size_t>(len, INT_MAX)), *state->FAbort);
  if (n > 0) {
    *done = static_cast<size_t>(n);
    return 1;
  }
  state->FSocketFailed = true;
  return 0;
}

long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// A BIO whose reads and writes are the bounded, abortable socket calls of platform/winsock.
BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pelmor socket");
    BIO_meth_set_read_ex(m, ReadEx);
    BIO_meth_set_write_ex(m, WriteEx);
    BIO_meth_set_ctrl(m, Control);
    return m;
  }();
  return method;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string CertificateProblem(long result, const std::string& host) {
  const std::string subject = "the certificate of " + host;
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return subject + " has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return subject + " is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return subject + " is for another name";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return subject + " comes from an unknown authority";
    default:
      return subject + " was not accepted: " + X509_verify_cert_error_string(result);
  }
}

// True when the folder holds the hash links OpenSSL looks certificates up by ("NAME.0").
bool HasHashLinks(const char* folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".0") return true;
  return false;
}

// The system's trust store. Its hashed folder is read one certificate at a time, as a chain
// needs it; loading the whole bundle file instead costs tens of milliseconds per crawl. The
// bundle is loaded only where the environment names one or the folder has no hash links.
void LoadSystemTrust(SSL_CTX* context) {
  const char* folder = std::getenv(X509_get_default_cert_dir_env());
  if (folder == nullptr) folder = X509_get_default_cert_dir();
  if (std::getenv(X509_get_default_cert_file_env()) == nullptr && HasHashLinks(folder)) {
    SSL_CTX_load_verify_dir(context, folder);
    return;
  }
  SSL_CTX_set_default_verify_paths(context);
}

std::string OpenSslReason() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return reason ? reason : "no reason given";
}

}  // namespace

TTlsConfig::TTlsConfig(const std::string& caFile) : FContext(SSL_CTX_new(TLS_client_method())) {
  if (!FContext) Fail("TLS is not available: " + OpenSslReason());
  SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION);
  SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
  LoadSystemTrust(FContext);
  // Whole records at a time: the small receives of the line reader are then served from
  // OpenSSL's buffer instead of one socket call each.
  SSL_CTX_set_read_ahead(FContext, 1);
  if (caFile.empty()) return;
  if (SSL_CTX_load_verify_locations(FContext, caFile.c_str(), nullptr) != 1) {
    const std::string reason = OpenSslReason();
    SSL_CTX_free(FContext);
    Fail("cannot read the certificate authority file " + caFile + ": " + reason);
  }
}

TTlsConfig::~TTlsConfig() { SSL_CTX_free(FContext); }

TTlsSession::TTlsSession(const TTlsConfig& config, ws::TSocket socket, const std::string& host,
                         const TAbortSignal& abort)
    : FTransport{socket, &abort}, FSsl(SSL_new(config.Context())) {
  if (!FSsl) Fail("TLS is not available: " + OpenSslReason());
  BIO* bio = BIO_new(SocketMethod());
  BIO_set_data(bio, &FTransport);
  BIO_set_init(bio, 1);
  SSL_set_bio(FSsl, bio, bio);
  if (IsIpLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), host.c_str());
  } else {
    SSL_set1_host(FSsl, host.c_str());
    SSL_set_tlsext_host_name(FSsl, host.c_str());
  }
  if (SSL_connect(FSsl) == 1) return;
  const long verified = SSL_get_verify_result(FSsl);
  const bool socketFailed = FTransport.FSocketFailed;
  const std::string reason = OpenSslReason();
  SSL_free(FSsl);
  if (socketFailed) SocketFail(KMsgConnect);
  if (verified != X509_V_OK) Fail(CertificateProblem(verified, host));
  Fail("the TLS handshake with " + host + " failed: " + reason);
}

TTlsSession::~TTlsSession() { SSL_free(FSsl); }

int TTlsSession::Recv(char* data, int len) {
  std::size_t n = 0;
  if (SSL_read_ex(FSsl, data, static_cast<std::size_t>(len), &n) == 1) return static_cast<int>(n);
  const int error = SSL_get_error(FSsl, 0);
  ERR_clear_error();
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  if (FTransport.FSocketFailed) return ws::SOCKET_ERROR;
  // The stream ended without TLS's own close, or broke: what came may not be all.
  ws::SetLastError(ws::WSAECONNRESET);
  return ws::SOCKET_ERROR;
}

int TTlsSession::Send(const char* data, int len) {
  std::size_t n = 0;
  if (SSL_write_ex(FSsl, data, static_cast<std::size_t>(len), &n) == 1) return static_cast<int>(n);
  ERR_clear_error();
  if (!FTransport.FSocketFailed) ws::SetLastError(ws::WSAECONNRESET);
  return ws::SOCKET_ERROR;
}

bool TTlsSession::HasPendingData() const { return SSL_pending(FSsl) > 0; }
