// TLS sessions against a TLS front door with an authority made by the test: what holds,
// and what each broken certificate is called, before any request reaches the server.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/crawl_error.h"
#include "http/tls_session.h"
#include "platform/winsock.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_front_door.h"

namespace {

constexpr long KDay = 86400;

// Each test gets its own authority and a plain HTTP server. It opens a TLS door with a certificate
// of its choice first and calls Connect after that. What a session stands on is kept in members,
// so it outlives the session a test holds.
class TlsSession : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FCa = std::make_unique<TTestCa>(FFolder.Path(), "Pelmor Test Authority");
    FServer = std::make_unique<TScriptServer>();
    FServer->Serve("/x/", OkResponse("over tls\n"));
  }


  // The assignment makes the new door before it drops an old one, so a test that opens several
  // resets FDoor between them.
  void OpenDoor(const TIssuedCertificate& certificate) {
    FDoor = std::make_unique<TTlsFrontDoor>(certificate.FCertFile, certificate.FKeyFile);
  }

  // The handshake runs while the session is constructed, so a certificate that does not hold makes
  // this throw ECrawlError. An empty caFile leaves the trust to the system store. A second call
  // replaces FConfig and FSocket, so no session of an earlier call may still be in use.
  std::unique_ptr<TTlsSession> Connect(const std::string& host, const std::string& caFile) {
    FConfig = std::make_unique<TTlsConfig>(caFile);
    const ws::TSocket socket = ws::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ws::Htons(443);
    address.sin_addr.s_addr = ws::InetAddr("127.0.0.1");
    if (ws::Connect(socket, address, FAbort) != 0) ADD_FAILURE() << "no TCP connection";
    FSocket = std::make_unique<TSocketStream>(socket, FAbort, FReadAhead);
    return std::make_unique<TTlsSession>(*FConfig, *FSocket, host);
  }

  // The message a handshake fails with, or "" when it holds.
  std::string HandshakeFailure(const std::string& host, const std::string& caFile) {
    try {
      Connect(host, caFile);
      return "";
    } catch (const ECrawlError& e) {
      return e.Message();
    }
  }

  // Members are destroyed last to first: the socket goes before the abort signal and the
  // read-ahead it was given, and the folder with the certificate files goes last.
  TTempDir FFolder;
  std::unique_ptr<TTestCa> FCa;
  std::unique_ptr<TScriptServer> FServer;
  std::unique_ptr<TTlsFrontDoor> FDoor;
  std::unique_ptr<TTlsConfig> FConfig;
  TAbortSignal FAbort;
  TReceiveBatch FReadAhead;
  std::unique_ptr<TSocketStream> FSocket;  // under the session, closed with the test
};

TEST_F(TlsSession, CarriesTheExchangeAndSendsTheServerName) {
  OpenDoor(FCa->Issue("good", {"DNS:localhost", "IP:127.0.0.1"}));
  auto session = Connect("localhost", FCa->CertFile());
  const std::string request = "GET /x/ HTTP/1.0\r\n\r\n";
  ASSERT_EQ(session->Send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
  std::string answer;
  char chunk[80];
  int n;
  TTransferPace pace;
  while ((n = session->Receive(chunk, sizeof chunk, pace)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
  // The loop stops at a negative result as well as at 0, so this check is what tells an orderly
  // end from a broken one.
  EXPECT_EQ(n, 0) << "the stream ended without TLS's own close";
  EXPECT_EQ(answer, OkResponse("over tls\n"));
  EXPECT_EQ(FDoor->LastServerName(), "localhost");
  EXPECT_EQ(FServer->Requests(), std::vector<std::string>{request});
}

TEST_F(TlsSession, AnIpLiteralIsCheckedAgainstTheCertificateAndSendsNoServerName) {
  OpenDoor(FCa->Issue("ip", {"IP:127.0.0.1"}));
  EXPECT_EQ(HandshakeFailure("127.0.0.1", FCa->CertFile()), "");
  // Server name indication carries host names, not addresses, so the door must have seen none.
  EXPECT_EQ(FDoor->LastServerName(), "");
}

// The bounds are seconds from now: -2 * KDay to -KDay is a span that ended a day ago. With
// FTrustAuthority false no authority file is given, and the system store does not know the test's
// authority.
struct TBadCertificate {
  const char* FStem;
  std::vector<std::string> FNames;
  long FNotBefore;
  long FNotAfter;
  bool FTrustAuthority;
  const char* FMessage;
};

TEST_F(TlsSession, ACertificateThatDoesNotHoldEndsTheHandshakeBeforeAnyRequest) {
  const TBadCertificate cases[] = {
      {"other", {"DNS:other.example"}, -3600, KDay, true, "the certificate of localhost is for another name"},
      {"expired", {"DNS:localhost"}, -2 * KDay, -KDay, true, "the certificate of localhost has expired"},
      {"early", {"DNS:localhost"}, KDay, 2 * KDay, true, "the certificate of localhost is not valid yet"},
      {"unknown", {"DNS:localhost"}, -3600, KDay, false,
       "the certificate of localhost comes from an unknown authority"},
  };
  for (const auto& c : cases) {
    OpenDoor(FCa->Issue(c.FStem, c.FNames, c.FNotBefore, c.FNotAfter));
    EXPECT_EQ(HandshakeFailure("localhost", c.FTrustAuthority ? FCa->CertFile() : ""), c.FMessage) << c.FStem;
    // The client's end goes first, then the door, so neither is left when the next round opens a
    // door of its own.
    FSocket.reset();
    FDoor.reset();
  }
  EXPECT_TRUE(FServer->Requests().empty());
}

// The name OpenSSL looks a certificate up by in a hashed folder: its subject's hash, ".0".
std::string HashLinkName(const std::string& certFile) {
  FILE* f = std::fopen(certFile.c_str(), "r");
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  char name[16];
  // Eight hex digits, ".0" and the terminator take 11 of the 16 bytes.
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

TEST_F(TlsSession, TheSystemStoreIsReadFromItsHashedFolder) {
  OpenDoor(FCa->Issue("good", {"DNS:localhost"}));
  TTempDir store;
  std::filesystem::create_symlink(FCa->CertFile(), store.Path() + "/" + HashLinkName(FCa->CertFile()));
  // The value is copied because setenv may invalidate the pointer getenv gave. After that `before`
  // only tells whether the variable was set at all: one that was unset has to be unset again, as
  // an empty value is not the same to OpenSSL.
  const char* before = getenv("SSL_CERT_DIR");
  const std::string saved = before ? before : "";
  setenv("SSL_CERT_DIR", store.Path().c_str(), 1);
  const std::string failure = HandshakeFailure("localhost", "");
  if (before) setenv("SSL_CERT_DIR", saved.c_str(), 1); else unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(failure, "");
}

TEST_F(TlsSession, AnUnreadableAuthorityFileIsNamedWithTheSystemsReason) {
  const std::string missing = FFolder.Path() + "/missing.crt";
  const std::string folder = FFolder.Path() + "/a-folder.crt";
  const std::string empty = FFolder.Path() + "/empty.crt";
  std::filesystem::create_directory(folder);
  WriteFileBytes(empty, "not a certificate\n");
  const std::pair<std::string, std::string> cases[] = {
      {missing, "No such file or directory"},
      {folder, "Is a directory"},
      {empty, ""},  // read, but holds no authority: the TLS library says why
  };
  for (const auto& [file, reason] : cases) {
    try {
      TTlsConfig config(file);
      ADD_FAILURE() << file << " was accepted";
    } catch (const ECrawlError& e) {
      const std::string named = "cannot read the certificate authority file " + file + ": ";
      // A search backwards from position 0 can match only at the start, so this is a prefix check.
      EXPECT_EQ(e.Message().rfind(named, 0), 0u) << e.Message();
      if (!reason.empty()) {
        EXPECT_EQ(e.Message(), named + reason);
      }
      // "system lib" is OpenSSL's own general text for a failed system call; the message has to
      // carry the system's reason instead.
      EXPECT_EQ(e.Message().find("system lib"), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
