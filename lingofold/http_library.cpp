/*
 * Opens libcurl at run time and fills a table of function pointers from it. loaded_http_library
 * makes the table on first use and returns the same one from then on; load does the work and
 * either delivers a complete, initialised table or throws.
 */
#include "lingofold/http_library.h"

#include "lingofold/error.h"
#include "platform/shared_library.h"

#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef LINGOFOLD_CURL_LIBRARY
// A build may define another name; the message about a missing function shows whichever is in
// force.
#define LINGOFOLD_CURL_LIBRARY "libcurl.so.4"
#endif

namespace lingofold {

namespace {

http_library load() {
  platform::shared_library curl;
  try {
    curl = platform::open_library(LINGOFOLD_CURL_LIBRARY);
  } catch (const std::runtime_error& e) {
    throw error("ImportError", std::string("The HTTP client could not be loaded: ") + e.what());
  }
  // Takes the pointer type from the member it fills, so the cast follows the declaration in
  // http_library. A missing curl_multi_poll, for instance, ends the load with "libcurl.so.4 lacks
  // curl_multi_poll" under the default name.
  const auto bind = [&](auto& function, const char* name) {
    void* address = platform::library_symbol(curl, name);
    if (address == nullptr) {
      throw error("ImportError", std::string("The HTTP client could not be loaded: ") + LINGOFOLD_CURL_LIBRARY +
                                     " lacks " + name);
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
  };
  http_library lib{};
  bind(lib.global_init, "curl_global_init");
  bind(lib.easy_init, "curl_easy_init");
  bind(lib.easy_cleanup, "curl_easy_cleanup");
  bind(lib.easy_setopt, "curl_easy_setopt");
  bind(lib.easy_getinfo, "curl_easy_getinfo");
  bind(lib.easy_strerror, "curl_easy_strerror");
  bind(lib.multi_init, "curl_multi_init");
  bind(lib.multi_cleanup, "curl_multi_cleanup");
  bind(lib.multi_add_handle, "curl_multi_add_handle");
  bind(lib.multi_remove_handle, "curl_multi_remove_handle");
  bind(lib.multi_perform, "curl_multi_perform");
  bind(lib.multi_poll, "curl_multi_poll");
  bind(lib.multi_info_read, "curl_multi_info_read");
  bind(lib.multi_strerror, "curl_multi_strerror");
  bind(lib.slist_append, "curl_slist_append");
  bind(lib.slist_free_all, "curl_slist_free_all");
  bind(lib.url, "curl_url");
  bind(lib.url_cleanup, "curl_url_cleanup");
  bind(lib.url_set, "curl_url_set");
  bind(lib.url_get, "curl_url_get");
  bind(lib.url_strerror, "curl_url_strerror");
  bind(lib.free, "curl_free");
  // Looked up through libcurl's handle, so that the TLS callback gets the very
  // OpenSSL whose context libcurl hands it.
  bind(lib.ssl_ctx_set_options, "SSL_CTX_set_options");
  bind(lib.ssl_ctx_set_cert_verify_callback, "SSL_CTX_set_cert_verify_callback");
  bind(lib.x509_verify_cert, "X509_verify_cert");
  bind(lib.x509_store_ctx_get0_cert, "X509_STORE_CTX_get0_cert");
  bind(lib.x509_store_ctx_set_current_cert, "X509_STORE_CTX_set_current_cert");
  bind(lib.x509_store_ctx_set_error_depth, "X509_STORE_CTX_set_error_depth");
  bind(lib.x509_store_ctx_set_error, "X509_STORE_CTX_set_error");
  bind(lib.x509_check_host, "X509_check_host");
  bind(lib.x509_check_ip_asc, "X509_check_ip_asc");
  // Comes after all look-ups have succeeded, so a library that lacks a function is not
  // initialised. libcurl wants this call before its other functions are used.
  if (lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw error("RuntimeError", "The HTTP client could not be initialised");
  }
  return lib;
}

}  // namespace

// The static is initialised once even when several threads arrive together, and callers may keep
// the reference.
const http_library& loaded_http_library() {
  // A failed load leaves the value unmade, so the next call tries again.
  static const http_library lib = load();
  return lib;
}

}  // namespace lingofold
