// The versions of the cryptographic libraries the program runs with, and what the build
// put in, for --version.
#pragma once

#include <string>

namespace quindora {

// The versions as the libraries report them at run time ("3.0.17", "1.0.18"), which may
// be newer than the ones the program was built with.
std::string openssl_version();
std::string libsodium_version();

// Whether this build seals and opens files for post-quantum keys.
bool post_quantum_keys_built();

}  // namespace quindora
