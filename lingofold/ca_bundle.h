// Where the certificates that verify the relay come from.
#pragma once

#include <string>

namespace lingofold {

struct ca_bundle {
  enum class form { file, folder };  // a PEM bundle, or a folder of hashed certificates
  form kind;
  std::string path;
};

// SSL_CERT_FILE when it names an existing file, else SSL_CERT_DIR when it names an
// existing folder, else the folder fixed at build time. Throws lingofold::error
// ("OSError") "Could not find a suitable TLS CA certificate bundle, invalid
// path: <path>" when that folder does not exist.
ca_bundle choose_ca_bundle();
// The same with another folder in place of the one fixed at build time.
ca_bundle choose_ca_bundle(const std::string& fixed_folder);

}  // namespace lingofold
