/*
 * Copies the version text each library reports into strings the caller owns.
 */
#include "cipher/library_versions.h"

#include <openssl/crypto.h>
#include <sodium.h>

namespace quindora {

// OPENSSL_VERSION_STRING selects the bare number, without the library's name or release date.
std::string openssl_version() {
  return OpenSSL_version(OPENSSL_VERSION_STRING);
}

std::string libsodium_version() {
  return sodium_version_string();
}

bool post_quantum_keys_built() {
  return false;
}

}  // namespace quindora
