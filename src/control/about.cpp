#include "control/about.h"

#include "cipher/library_versions.h"

// The build gives the version of project() in CMakeLists.txt; a compile of this file
// alone (the portable-sources check) has none.
#ifndef QUINDORA_VERSION
#define QUINDORA_VERSION "unknown"
#endif

namespace quindora {

std::string help_line() {
  return "quindora: more in the manual page (man quindora) and the README "
         "(/usr/share/doc/quindora/README.md; on Windows README-Windows.txt beside quindora.exe)";
}

std::string version_line() {
  return std::string("quindora ") + QUINDORA_VERSION + " (OpenSSL " + openssl_version() +
         ", libsodium " + libsodium_version() +
         ", post-quantum keys: " + (post_quantum_keys_built() ? "yes" : "no") + ")";
}

std::string about_line(std::string_view first_argument) {
  if (first_argument == "--help") return help_line();
  if (first_argument == "--version") return version_line();
  return {};
}

}  // namespace quindora
