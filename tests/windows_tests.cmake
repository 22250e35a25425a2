# The Windows build's tests: every portable test program (test_kind in tests/CMakeLists.txt
# decides which), cross-built and run under Wine (the toolchain's emulator), labelled
# `cross`. Those that drive terminals, processes and POSIX files stay
# with the Linux build; the program itself is tested under Wine by
# tests/windows/program_test.sh.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUINDORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The post-quantum known-answer test where libcrypto has ML-KEM; it reads the vectors with
# the host's header-only JSON library, seen through a folder of its own (the host's other
# headers are not for Windows).
if(QUINDORA_POST_QUANTUM)
  find_path(QUINDORA_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QUINDORA_JSON_INCLUDE)
    message(FATAL_ERROR "The post-quantum tests need Debian's nlohmann-json3-dev")
  endif()
  set(json_include ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK ${QUINDORA_JSON_INCLUDE}/nlohmann ${json_include}/nlohmann SYMBOLIC)
  list(APPEND TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/post_quantum/hybrid_kem_known_answer_test.cpp)
endif()
foreach(source ${TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  test_kind(${name} ${source} kind portable)
  if(NOT portable)
    continue()
  endif()
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE quindora_core GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUINDORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # GCC 12 warns of an overlap in "text" + std::string&& that cannot happen (its bug 105329).
  target_compile_options(${name} PRIVATE -Wno-restrict)
  discover_tests(${name} cross)
endforeach()
if(TARGET hybrid_kem_known_answer_test)
  target_include_directories(hybrid_kem_known_answer_test SYSTEM PRIVATE ${json_include})
endif()

# Runs the program in its own console and tells whether the console was handed back as
# it was (tests/windows/program_test.sh).
add_executable(console_modes ${CMAKE_CURRENT_SOURCE_DIR}/windows/console_modes.cpp)
target_link_options(console_modes PRIVATE -municode -static)

# Holds a file open without sharing it, as another program may.
add_executable(hold_open ${CMAKE_CURRENT_SOURCE_DIR}/windows/hold_open.cpp)
target_link_options(hold_open PRIVATE -municode -static)
