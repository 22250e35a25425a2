# Cross-building the Windows program on Debian with mingw-w64 (the POSIX thread model, for
# std::thread), running what it builds under Wine. QUINDORA_WINDOWS_LIBRARIES names the
# prefix that holds the cross-built libsodium and libcrypto (scripts/windows.sh makes it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_host}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_host}-windres)

set(QUINDORA_WINDOWS_LIBRARIES "" CACHE PATH "Prefix of the cross-built crypto libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_host} ${QUINDORA_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the test programs through Wine, quietly and in a Wine prefix of the build's own.
find_program(QUINDORA_WINE wine)
if(QUINDORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all
      WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix DISPLAY= ${QUINDORA_WINE})
endif()
