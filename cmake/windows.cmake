# The Windows program, cross-built with cmake/mingw-w64.cmake: libsodium and libcrypto are
# those scripts/windows.sh cross-built, and the C and C++ runtimes are linked in, so that
# quindora.exe needs only Windows' own DLLs.
# Wide-character Windows calls, no min/max macros, and Windows 10's interfaces, for every
# layer from system up.
target_compile_definitions(quindora_system PUBLIC UNICODE _UNICODE
  WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_compile_definitions(quindora_cipher PUBLIC SODIUM_STATIC)
# libcrypto's own needs (sockets, certificate store, random numbers) after it.
target_link_libraries(quindora_cipher PUBLIC ws2_32 crypt32 bcrypt advapi32 user32)
target_link_options(quindora_system INTERFACE -static)
# The system's Windows side draws its random names from BCryptGenRandom.
target_link_libraries(quindora_system PUBLIC bcrypt)
# mingw-w64's GCC 12 warns of an overlap in "text" + std::string&& that cannot happen
# (GCC bug 105329); Debian's own GCC 12 does not at the Linux build's optimisation.
foreach(layer ${QUINDORA_LAYERS})
  target_compile_options(${layer} PRIVATE -Wno-restrict)
endforeach()
