#include "http/tls_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/crawl_error.h"
#include "http/messages.h"
#include "http/openssl_calls.h"

namespace {

using TTransport = TTlsSession::TTransport;

int ReadEx(BIO* bio, char* data, size_t len, size_t* done) {
  auto* state = static_cast<TTransport*>(OpenSsl().BIO_get_data(bio));
  OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  *done = 0;
  const int size = static_cast<int>(std::min<size_t>(len, INT_MAX));
  if (state->FNoWait) {
    const int n = state->FSocket.ReceiveNow(data, size);
    if (n > 0) {
      *done = static_cast<size_t>(n);
      return 1;
    }
    // Nothing more yet: the library is told to come back, not that the stream failed.
    if (n < 0 && ws::LastError() == ws::WSAETIMEDOUT) OpenSsl().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    else state->FSocketFailed = true;
    return 0;
  }
  // Outside a response (a read the library makes on its own) a fresh pace holds the receive
  // to the receive limit alone.
  TTransferPace unpaced;
  const int n = state->FSocket.Receive(data, size, state->FPace ? *state->FPace : unpaced);
  if (n > 0) {
    *done = static_cast<size_t>(n);
    return 1;
  }
  if (n < 0) state->FSocketFailed = true;
  return 0;
}

int WriteEx(BIO* bio, const char* data, size_t len, size_t* done) {
  auto* state = static_cast<TTransport*>(OpenSsl().BIO_get_data(bio));
  OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  *done = 0;
  const int n = state->FSocket.Send(data, static_cast<int>(std::min<size_t>(len, INT_MAX)));
  if (n > 0) {
    *done = static_cast<size_t>(n);
    return 1;
  }
  state->FSocketFailed = true;
  return 0;
}

// OpenSSL flushes the BIO during the handshake and fails if that is refused. Nothing is buffered
// here, so success is the right answer; other commands are reported as unsupported.
long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// A BIO whose reads and writes are the bounded, abortable socket calls of platform/winsock.
BIO_METHOD* SocketMethod() {
  // Built once, on first use, and shared by all sessions: each call of BIO_get_new_index takes
  // another type number.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = OpenSsl().BIO_meth_new(OpenSsl().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pelmor socket");
    OpenSsl().BIO_meth_set_read_ex(m, ReadEx);
    OpenSsl().BIO_meth_set_write_ex(m, WriteEx);
    OpenSsl().BIO_meth_set_ctrl(m, Control);
    return m;
  }();
  return method;
}

bool IsIpLiteral(const std::string& host) {
  // 16 bytes hold an IPv6 address, the larger of the two forms.
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string CertificateProblem(long result, const std::string& host) {
  const std::string subject = KMsgCertificateOf + host;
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
      return subject + KMsgUnknownAuthority;
    default:
      return subject + " was not accepted: " + OpenSsl().X509_verify_cert_error_string(result);
  }
}

// True when the folder holds the hash links OpenSSL looks certificates up by ("NAME.0").
bool HasHashLinks(const char* folder) {
  // With the error code overloads, a missing or unreadable folder gives false instead of an
  // exception, and the caller falls back to the default paths.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".0") return true;
  return false;
}

// The system's trust store. Its hashed folder is read one certificate at a time, as a chain
// needs it; loading the whole bundle file instead parses every certificate in it each crawl. The
// bundle is loaded only where the environment names one or the folder has no hash links.
void LoadSystemTrust(SSL_CTX* context) {
  const char* folder = std::getenv(OpenSsl().X509_get_default_cert_dir_env());
  if (folder == nullptr) folder = OpenSsl().X509_get_default_cert_dir();
  if (std::getenv(OpenSsl().X509_get_default_cert_file_env()) == nullptr && HasHashLinks(folder)) {
    OpenSsl().SSL_CTX_load_verify_dir(context, folder);
    return;
  }
  OpenSsl().SSL_CTX_set_default_verify_paths(context);
}

// Why the file cannot be read as the system says it ("No such file or directory"...); empty
// when it can be.
std::string WhyUnreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
  if (fd >= 0) ::close(fd);
  return error == 0 ? std::string() : std::error_code(error, std::generic_category()).message();
}

std::string OpenSslReason() {
  // The reason is taken before the queue is emptied; clearing it keeps an old error from being
  // reported for a later failure.
  const unsigned long code = OpenSsl().ERR_peek_last_error();
  OpenSsl().ERR_clear_error();
  const char* reason = code ? OpenSsl().ERR_reason_error_string(code) : nullptr;
  return reason ? reason : "no reason given";
}

}  // namespace

TTlsConfig::TTlsConfig(const std::string& caFile) : FContext(OpenSsl().SSL_CTX_new(OpenSsl().TLS_client_method())) {
  if (!FContext) Fail("TLS is not available: " + OpenSslReason());
  OpenSsl().SSL_CTX_ctrl(FContext, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  OpenSsl().SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
  LoadSystemTrust(FContext);
  // Whole records at a time: the small receives of the line reader are then served from
  // OpenSSL's buffer instead of one socket call each.
  OpenSsl().SSL_CTX_ctrl(FContext, SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
  if (caFile.empty()) return;
  // The library's reason for a file it cannot open is only "system lib": the system's own
  // says what is wrong with the file.
  const std::string unreadable = WhyUnreadable(caFile);
  if (OpenSsl().SSL_CTX_load_verify_locations(FContext, caFile.c_str(), nullptr) != 1 || !unreadable.empty()) {
    const std::string reason = unreadable.empty() ? OpenSslReason() : unreadable;
    OpenSsl().ERR_clear_error();
    OpenSsl().SSL_CTX_free(FContext);
    Fail("cannot read the certificate authority file " + caFile + ": " + reason);
  }
}

TTlsConfig::~TTlsConfig() { OpenSsl().SSL_CTX_free(FContext); }

TTlsSession::TTlsSession(const TTlsConfig& config, TSocketStream& socket, const std::string& host)
    : FTransport{socket}, FSsl(OpenSsl().SSL_new(config.Context())) {
  if (!FSsl) Fail("TLS is not available: " + OpenSslReason());
  // TLS reads whole records ahead on its own (SSL_CTRL_SET_READ_AHEAD).
  socket.StopReadingAhead();
  BIO* bio = OpenSsl().BIO_new(SocketMethod());
  OpenSsl().BIO_set_data(bio, &FTransport);
  OpenSsl().BIO_set_init(bio, 1);
  OpenSsl().SSL_set_bio(FSsl, bio, bio);
  if (IsIpLiteral(host)) {
    OpenSsl().X509_VERIFY_PARAM_set1_ip_asc(OpenSsl().SSL_get0_param(FSsl), host.c_str());
  } else {
    OpenSsl().SSL_set1_host(FSsl, host.c_str());
    OpenSsl().SSL_ctrl(FSsl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
  }
  // The handshake is held to the low-speed rule as an answer is: a server could drip its
  // certificate for days.
  TTransferPace pace;
  FTransport.FPace = &pace;
  const int connected = OpenSsl().SSL_connect(FSsl);
  FTransport.FPace = nullptr;
  if (connected == 1) return;
  const long verified = OpenSsl().SSL_get_verify_result(FSsl);
  const bool socketFailed = FTransport.FSocketFailed;
  const std::string reason = OpenSslReason();
  OpenSsl().SSL_free(FSsl);
  if (FTransport.FSocket.TooSlow()) Fail(TooSlowMessage(ws::NetLimits()));
  if (socketFailed) SocketFail(KMsgConnect);
  if (verified != X509_V_OK) Fail(CertificateProblem(verified, host));
  Fail(KMsgHandshake + host + " failed: " + reason);
}

TTlsSession::~TTlsSession() { OpenSsl().SSL_free(FSsl); }

int TTlsSession::Receive(char* data, int len, TTransferPace& pace) {
  std::size_t n = 0;
  FTooSlow = false;
  FTransport.FPace = &pace;
  const int read = OpenSsl().SSL_read_ex(FSsl, data, static_cast<std::size_t>(len), &n);
  FTransport.FPace = nullptr;
  if (read == 1) return static_cast<int>(n);
  const int error = OpenSsl().SSL_get_error(FSsl, 0);
  OpenSsl().ERR_clear_error();
  if (FTransport.FSocket.TooSlow()) {
    FTooSlow = true;
    ws::SetLastError(ws::WSAETIMEDOUT);
    return ws::SOCKET_ERROR;
  }
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  if (FTransport.FSocketFailed) return ws::SOCKET_ERROR;
  // The stream ended without TLS's own close, or broke: what came may not be all.
  ws::SetLastError(ws::WSAECONNRESET);
  return ws::SOCKET_ERROR;
}

int TTlsSession::Send(const char* data, int len) {
  std::size_t n = 0;
  // Partial writes are not enabled on the context, so success means that all `len` bytes were
  // written.
  if (OpenSsl().SSL_write_ex(FSsl, data, static_cast<std::size_t>(len), &n) == 1) return static_cast<int>(n);
  OpenSsl().ERR_clear_error();
  // Sets a code only for a failure inside TLS; a socket failure keeps its own.
  if (!FTransport.FSocketFailed) ws::SetLastError(ws::WSAECONNRESET);
  return ws::SOCKET_ERROR;
}

bool TTlsSession::HasBuffered() const { return OpenSsl().SSL_pending(FSsl) > 0 || FTransport.FSocket.HasBuffered(); }

bool TTlsSession::IsIdle() {
  if (OpenSsl().SSL_pending(FSsl) > 0) return false;
  // Nothing at all on the socket: idle without asking the library.
  const ws::TPeek peek = ws::PeekNow(FTransport.FSocket.Socket());
  if (peek != ws::TPeek::Bytes) return peek == ws::TPeek::Nothing;
  char byte;
  std::size_t n = 0;
  FTransport.FNoWait = true;
  const int read = OpenSsl().SSL_read_ex(FSsl, &byte, 1, &n);
  FTransport.FNoWait = false;
  const int error = read == 1 ? SSL_ERROR_NONE : OpenSsl().SSL_get_error(FSsl, 0);
  OpenSsl().ERR_clear_error();
  return error == SSL_ERROR_WANT_READ && !FTransport.FSocketFailed;
}
