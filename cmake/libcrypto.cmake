# OpenSSL's libcrypto: ChaCha20-Poly1305, HKDF and HMAC of the age format (its
# ChaCha20-Poly1305 is the faster here; see the README's libraries), and from 3.5 on the
# ML-KEM-768, SHA3 and SHAKE of the post-quantum keys.
#   -DQUINDORA_OPENSSL=system   the libcrypto found on this machine (Debian 12's is 3.0)
#   -DQUINDORA_OPENSSL=bundled  libcrypto 3.5 built from Debian 13's source package into
#                               the build folder, once (scripts/bundled-openssl.sh)
# Sets CRYPTO_INCLUDE_DIR, CRYPTO_LIBRARIES and QUINDORA_POST_QUANTUM (whether this
# libcrypto has ML-KEM-768, found by building and running a program that makes a key).
include(CheckCXXSourceRuns)
include(CheckCXXSourceCompiles)

set(QUINDORA_OPENSSL system CACHE STRING "The libcrypto linked: system or bundled")
set_property(CACHE QUINDORA_OPENSSL PROPERTY STRINGS system bundled)

if(QUINDORA_OPENSSL STREQUAL "bundled")
  if(WIN32)
    message(FATAL_ERROR "The Windows build bundles libcrypto 3.5 itself: use scripts/windows.sh")
  endif()
  set(bundled_prefix ${CMAKE_BINARY_DIR}/bundled-openssl)
  if(NOT EXISTS ${bundled_prefix}/lib/libcrypto.a)
    message(STATUS "Building libcrypto 3.5 from Debian 13's sources in ${bundled_prefix} "
                   "(once for this build folder)")
  endif()
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/bundled-openssl.sh ${bundled_prefix}
                  RESULT_VARIABLE bundled_result)
  if(NOT bundled_result EQUAL 0)
    message(FATAL_ERROR "libcrypto 3.5 could not be built (see the lines above)")
  endif()
  set(CRYPTO_INCLUDE_DIR ${bundled_prefix}/include)
  set(CRYPTO_LIBRARY ${bundled_prefix}/lib/libcrypto.a)
  set(CRYPTO_CONFIGURATION_INCLUDE_DIR ${CRYPTO_INCLUDE_DIR})
elseif(QUINDORA_OPENSSL STREQUAL "system")
  # Found by hand, as libsodium is: CMake's FindOpenSSL needs pkg-config, which only the
  # tests do.
  find_path(CRYPTO_INCLUDE_DIR openssl/kdf.h)
  find_path(CRYPTO_CONFIGURATION_INCLUDE_DIR openssl/configuration.h)
  find_library(CRYPTO_LIBRARY crypto)
  if(NOT CRYPTO_INCLUDE_DIR OR NOT CRYPTO_LIBRARY)
    message(FATAL_ERROR "OpenSSL's libcrypto 3 is missing: install Debian's libssl-dev")
  endif()
else()
  message(FATAL_ERROR "QUINDORA_OPENSSL is system or bundled, not ${QUINDORA_OPENSSL}")
endif()

# A static libcrypto brings its own needs.
# (the Windows build's: cmake/windows.cmake).
set(CRYPTO_LIBRARIES ${CRYPTO_LIBRARY})
if(NOT WIN32 AND CRYPTO_LIBRARY MATCHES "\\.a$")
  list(APPEND CRYPTO_LIBRARIES ${CMAKE_DL_LIBS} Threads::Threads)
endif()

# Whether this libcrypto makes an ML-KEM-768 key. A build for another system is run under
# its emulator (Wine), or, without one, judged by its headers.
set(mlkem_probe [=[
#include <openssl/evp.h>
int main() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "ML-KEM-768", nullptr);
  EVP_PKEY* key = nullptr;
  const bool made = ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 && EVP_PKEY_generate(ctx, &key) > 0;
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(ctx);
  return made ? 0 : 1;
}
]=])
set(CMAKE_REQUIRED_INCLUDES ${CRYPTO_INCLUDE_DIR})
set(CMAKE_REQUIRED_LIBRARIES ${CRYPTO_LIBRARIES})
if(WIN32)
  list(APPEND CMAKE_REQUIRED_LIBRARIES ws2_32 crypt32 bcrypt advapi32 user32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
endif()
set(CMAKE_REQUIRED_QUIET ON)
# The answer belongs to the library it was found for.
string(MAKE_C_IDENTIFIER "QUINDORA_MLKEM_${CRYPTO_LIBRARY}" mlkem_result)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  check_cxx_source_compiles("#include <openssl/ml_kem.h>\nint main() { return 0; }" ${mlkem_result})
else()
  check_cxx_source_runs("${mlkem_probe}" ${mlkem_result})
endif()
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_QUIET)
if(${mlkem_result})
  set(QUINDORA_POST_QUANTUM ON)
  message(STATUS "libcrypto has ML-KEM-768: post-quantum age keys are built")
else()
  set(QUINDORA_POST_QUANTUM OFF)
  message(STATUS "libcrypto lacks ML-KEM-768 (it is 3.5 or later that has it): no post-quantum "
                 "age keys; -DQUINDORA_OPENSSL=bundled builds a libcrypto that has it")
endif()
