// The calls of the TLS library (OpenSSL), looked up the first time a crawl needs TLS: a
// program linked with the library maps and relocates it at every start, though a crawl of a
// plain http source never uses it.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// Every call the TLS session makes, each typed as the library's header declares it.
#define PELMOR_OPENSSL_CALLS(X)                                                                 \
  X(BIO_clear_flags) X(BIO_get_data) X(BIO_get_new_index) X(BIO_meth_new)                       \
  X(BIO_meth_set_ctrl) X(BIO_meth_set_read_ex) X(BIO_meth_set_write_ex) X(BIO_new)              \
  X(BIO_set_data) X(BIO_set_flags) X(BIO_set_init) X(ERR_clear_error)                           \
  X(ERR_peek_last_error) X(ERR_reason_error_string) X(SSL_CTX_ctrl) X(SSL_CTX_free)             \
  X(SSL_CTX_load_verify_dir)                                                                    \
  X(SSL_CTX_load_verify_locations) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths)           \
  X(SSL_CTX_set_verify) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param)                \
  X(SSL_get_error) X(SSL_get_verify_result) X(SSL_new) X(SSL_pending) X(SSL_read_ex)            \
  X(SSL_set1_host) X(SSL_set_bio) X(SSL_write_ex) X(TLS_client_method)                          \
  X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_get_default_cert_dir)                                 \
  X(X509_get_default_cert_dir_env) X(X509_get_default_cert_file_env)                            \
  X(X509_verify_cert_error_string)

struct TOpenSslCalls {
#define PELMOR_OPENSSL_MEMBER(name) decltype(&::name) name;
  PELMOR_OPENSSL_CALLS(PELMOR_OPENSSL_MEMBER)
#undef PELMOR_OPENSSL_MEMBER
};

// The library's calls, loaded once for the whole process (the library of the release the
// program was built against, by its shared-object name). Raises the crawl error "TLS is not
// available: ..." with the loader's reason when the library or one of its calls is missing.
const TOpenSslCalls& OpenSsl();
