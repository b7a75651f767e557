// A certificate authority made by a test, in a folder of its own: its certificate, and leaf
// certificates for chosen names and validity periods, as PEM files.
#pragma once

#include <string>
#include <vector>

struct TIssuedCertificate {
  std::string FCertFile;
  std::string FKeyFile;
};

class TTestCa {
public:
  // Makes a fresh authority (an EC P-256 key, valid from an hour ago for a day) in `folder`.
  // Throws std::runtime_error when OpenSSL fails.
  TTestCa(const std::string& folder, const std::string& commonName);
  ~TTestCa();
  TTestCa(const TTestCa&) = delete;
  TTestCa& operator=(const TTestCa&) = delete;

  // The authority's certificate, to trust with --ca-file.
  const std::string& CertFile() const { return FCertFile; }
  // A leaf certificate for `altNames` ("DNS:localhost", "IP:127.0.0.1"), valid from
  // now + notBefore to now + notAfter seconds, written as STEM.crt and STEM.key.
  TIssuedCertificate Issue(const std::string& stem, const std::vector<std::string>& altNames,
                           long notBefore = -3600, long notAfter = 86400) const;

private:
  std::string FFolder;
  std::string FCertFile;
  void* FKey;   // EVP_PKEY*
  void* FCert;  // X509*
};
