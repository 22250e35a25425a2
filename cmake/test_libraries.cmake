# The libraries the tests need, looked for before include(CTest) so that a machine without
# them builds the program with the tests off, and a build that asks for tests and lacks
# them is told which Debian package to install.

# -DQUINDORA_TESTS=ON|OFF is the older spelling of -DBUILD_TESTING; it is taken once.
if(DEFINED QUINDORA_TESTS)
  set(BUILD_TESTING ${QUINDORA_TESTS} CACHE BOOL "Build the tests" FORCE)
  unset(QUINDORA_TESTS CACHE)
endif()

# The Windows build's tests link a GoogleTest built for Windows from Debian's own sources
# (tests/windows_tests.cmake); nothing of the host's is looked for.
if(WIN32)
  set(QUINDORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT DEFINED CACHE{BUILD_TESTING} AND NOT EXISTS ${QUINDORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
  endif()
  include(CTest)
  if(BUILD_TESTING AND NOT EXISTS ${QUINDORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources: install Debian's googletest")
  endif()
  return()
endif()

find_package(GTest QUIET)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()

set(QUINDORA_MISSING_TEST_PACKAGES)
if(NOT GTest_FOUND)
  list(APPEND QUINDORA_MISSING_TEST_PACKAGES libgtest-dev)
endif()
if(NOT PKG_CONFIG_FOUND)
  list(APPEND QUINDORA_MISSING_TEST_PACKAGES pkg-config)
elseif(NOT VTERM_FOUND)
  list(APPEND QUINDORA_MISSING_TEST_PACKAGES libvterm-dev)
endif()
list(JOIN QUINDORA_MISSING_TEST_PACKAGES " " missing_packages)

# Nobody asked yet: the tests default to off when they could not be built.
if(NOT DEFINED CACHE{BUILD_TESTING} AND QUINDORA_MISSING_TEST_PACKAGES)
  set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
endif()
include(CTest)

if(BUILD_TESTING AND QUINDORA_MISSING_TEST_PACKAGES)
  message(FATAL_ERROR
    "The tests need the Debian packages: ${missing_packages}\n"
    "Install them (apt-get install ${missing_packages}, or scripts/deps.sh), "
    "or configure with -DBUILD_TESTING=OFF to build the program alone.")
elseif(NOT BUILD_TESTING AND QUINDORA_MISSING_TEST_PACKAGES)
  message(STATUS "Tests are off; building them needs the Debian packages: ${missing_packages}")
endif()
