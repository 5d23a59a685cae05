/*
 * Tries two environment variables and then a fixed folder, stopping at the first that fits what is
 * on disk.
 */
#include "lingofold/ca_bundle.h"

#include "lingofold/error.h"
#include "platform/environment.h"

#include <filesystem>

#ifndef LINGOFOLD_CA_PATH
#define LINGOFOLD_CA_PATH "/etc/ssl/certs"
#endif

namespace lingofold {

ca_bundle choose_ca_bundle() { return choose_ca_bundle(LINGOFOLD_CA_PATH); }

ca_bundle choose_ca_bundle(const std::string& fixed) {
  std::error_code ignored;
  // The checks take an error_code, so a path whose status cannot be read counts as absent and the
  // next source is tried, with no filesystem_error thrown.
  if (const auto file = platform::get_env("SSL_CERT_FILE");
      file && !file->empty() && std::filesystem::exists(*file, ignored) && !std::filesystem::is_directory(*file, ignored)) {
    return {ca_bundle::form::file, *file};
  }
  if (const auto folder = platform::get_env("SSL_CERT_DIR");
      folder && !folder->empty() && std::filesystem::is_directory(*folder, ignored)) {
    return {ca_bundle::form::folder, *folder};
  }
  if (!std::filesystem::is_directory(fixed, ignored)) {
    throw error("OSError", "Could not find a suitable TLS CA certificate bundle, invalid path: " + fixed);
  }
  return {ca_bundle::form::folder, fixed};
}

}  // namespace lingofold
