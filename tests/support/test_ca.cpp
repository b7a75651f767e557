/*
 * Builds a throwaway certificate authority with OpenSSL and signs server certificates with it. The
 * constructor creates a key and a self-issued certificate, writes the certificate to the folder,
 * and keeps both objects in memory until the destructor. Issue makes a new key and certificate per
 * call, takes the issuer name and signature from the kept pair, and leaves only two PEM files
 * behind. The authority's private key is not written to disk, so certificates can be issued only
 * while the object lives.
 */
#include "tests/support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what + " failed");
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key generation");
  return key;
}

// Turns a textual value, in the syntax of OpenSSL's configuration files, into an extension of
// `cert`. X509_add_ext stores a copy, so the local object is freed here. The public key must
// already be set when the value is "hash", because that identifier is computed from it.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial, long notBefore, long notAfter) {
  X509* cert = X509_new();
  Check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr && PEM_write_X509(f, cert) == 1, "writing a certificate");
  std::fclose(f);
}

void WritePem(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing a key");
  std::fclose(f);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) joined += (joined.empty() ? "" : ",") + p;
  return joined;
}

}  // namespace

TTestCa::TTestCa(const std::string& folder, const std::string& commonName)
    : FFolder(folder), FCertFile(folder + "/ca.crt") {
  EVP_PKEY* key = NewKey();
  X509* cert = NewCertificate(key, commonName, 1, -3600, 86400);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  // The signature covers names, validity and extensions, so signing comes after all of them are
  // set.
  Check(X509_sign(cert, key, EVP_sha256()) > 0, "signing the authority");
  WritePem(FCertFile, cert);
  FKey = key;
  FCert = cert;
}

TTestCa::~TTestCa() {
  X509_free(static_cast<X509*>(FCert));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(FKey));
}

TIssuedCertificate TTestCa::Issue(const std::string& stem, const std::vector<std::string>& altNames,
                                  long notBefore, long notAfter) const {
  // Shared by all authorities in the process: the first certificate issued gets 101, the next 102,
  // apart from the authority's own 1.
  static long serial = 100;
  auto* caCert = static_cast<X509*>(FCert);
  auto* caKey = static_cast<EVP_PKEY*>(FKey);
  EVP_PKEY* key = NewKey();
  X509* cert = NewCertificate(key, stem, ++serial, notBefore, notAfter);
  X509_set_issuer_name(cert, X509_get_subject_name(caCert));
  AddExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, caCert, NID_ext_key_usage, "serverAuth");
  if (!altNames.empty()) AddExtension(cert, caCert, NID_subject_alt_name, Join(altNames));
  Check(X509_sign(cert, caKey, EVP_sha256()) > 0, "signing a certificate");
  TIssuedCertificate issued{FFolder + "/" + stem + ".crt", FFolder + "/" + stem + ".key"};
  WritePem(issued.FCertFile, cert);
  WritePem(issued.FKeyFile, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return issued;
}
