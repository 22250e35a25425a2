# Run at install time (install(CODE) in CMakeLists.txt): beside the installed program,
# the copyright notice of every shared library it links, as Debian ships it with the
# library's package (/usr/share/doc/PACKAGE/copyright), in notices/PACKAGE.txt. The
# libraries are the ones the installed binary resolves (ldd), so a library linked later
# brings its notice by itself. Where ldd or dpkg is missing (not a Debian system), nothing
# is added, and a library no package holds gets a warning (the package test fails then).
#   in: QUINDORA_INSTALLED_BINARY, QUINDORA_NOTICES_DIR
find_program(QUINDORA_LDD ldd)
find_program(QUINDORA_DPKG dpkg)
if(NOT QUINDORA_LDD OR NOT QUINDORA_DPKG)
  message(STATUS "No library notices: ldd or dpkg is missing")
  return()
endif()
execute_process(COMMAND ${QUINDORA_LDD} ${QUINDORA_INSTALLED_BINARY}
  OUTPUT_VARIABLE linked RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd cannot read ${QUINDORA_INSTALLED_BINARY}")
endif()
# "libcrypto.so.3 => /lib/x86_64-linux-gnu/libcrypto.so.3 (0x...)" and the loader's own
# line, "/lib64/ld-linux-x86-64.so.2 (0x...)".
string(REGEX MATCHALL "(=> )?/[^ \t\n]+ \\(" paths "${linked}")
set(packages "")
foreach(entry ${paths})
  string(REGEX REPLACE "^(=> )?(/[^ ]+) \\($" "\\2" path "${entry}")
  file(REAL_PATH "${path}" real)
  # With merged /usr, dpkg knows a library by one of its two names only.
  string(REGEX REPLACE "^/usr/" "/" short "${real}")
  set(owner "")
  foreach(name "${path}" "${real}" "/usr${short}" "${short}")
    execute_process(COMMAND ${QUINDORA_DPKG} -S "${name}" OUTPUT_VARIABLE found
      ERROR_QUIET RESULT_VARIABLE missing)
    if(NOT missing)
      string(REGEX REPLACE "^([^:, ]+).*" "\\1" owner "${found}")
      break()
    endif()
  endforeach()
  if(owner STREQUAL "")
    # A library built by hand (/usr/local): its notice is its installer's to keep.
    message(WARNING "No package holds ${path}, which quindora links: no notice for it")
    continue()
  endif()
  list(APPEND packages ${owner})
endforeach()
list(REMOVE_DUPLICATES packages)
foreach(package ${packages})
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(WARNING "${package} has no ${copyright}: no notice for it")
    continue()
  endif()
  file(MAKE_DIRECTORY ${QUINDORA_NOTICES_DIR})
  configure_file(${copyright} ${QUINDORA_NOTICES_DIR}/${package}.txt COPYONLY)
  message(STATUS "Installing: ${QUINDORA_NOTICES_DIR}/${package}.txt")
endforeach()
