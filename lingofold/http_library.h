// libcurl and the OpenSSL calls of the certificate check, loaded when the first
// request is made: a run that makes none (--version, --help, a usage error, an
// empty text) starts without libcurl and the thirty libraries it pulls in.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace lingofold {

// The functions the HTTP client calls, by the names of libcurl and OpenSSL
// without their prefixes.
struct http_library {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;

  // From the OpenSSL that libcurl itself was loaded with.
  decltype(&::SSL_CTX_set_options) ssl_ctx_set_options;
  decltype(&::SSL_CTX_set_cert_verify_callback) ssl_ctx_set_cert_verify_callback;
  decltype(&::X509_verify_cert) x509_verify_cert;
  decltype(&::X509_STORE_CTX_get0_cert) x509_store_ctx_get0_cert;
  decltype(&::X509_STORE_CTX_set_current_cert) x509_store_ctx_set_current_cert;
  decltype(&::X509_STORE_CTX_set_error_depth) x509_store_ctx_set_error_depth;
  decltype(&::X509_STORE_CTX_set_error) x509_store_ctx_set_error;
  decltype(&::X509_check_host) x509_check_host;
  decltype(&::X509_check_ip_asc) x509_check_ip_asc;
};

// The library, loaded and initialised (curl_global_init) on the first call.
// Throws lingofold::error ("ImportError") naming what is missing when libcurl
// cannot be loaded or lacks one of the functions, ("RuntimeError") when it fails
// to initialise; a later call tries again.
const http_library& loaded_http_library();

}  // namespace lingofold
