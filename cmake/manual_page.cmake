# The manual page as installed: doc/quindora.1 with the version of project() in its title
# line, compressed with the highest compression and no time stamp, as Debian's are.

set(QUINDORA_MANUAL_PAGE ${CMAKE_BINARY_DIR}/doc/quindora.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/quindora.1)
file(READ ${CMAKE_SOURCE_DIR}/doc/quindora.1 page)
string(REGEX REPLACE "(\n\\.TH [^\n]*\")quindora [^\"]*\"" "\\1quindora ${PROJECT_VERSION}\""
  page "${page}")
# Written only when it changed, so that the compressed page is not made anew at every run.
set(old_page "")
if(EXISTS ${QUINDORA_MANUAL_PAGE})
  file(READ ${QUINDORA_MANUAL_PAGE} old_page)
endif()
if(NOT old_page STREQUAL page)
  file(WRITE ${QUINDORA_MANUAL_PAGE} "${page}")
endif()

find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${QUINDORA_MANUAL_PAGE}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${QUINDORA_MANUAL_PAGE}
    DEPENDS ${QUINDORA_MANUAL_PAGE}
    VERBATIM)
  add_custom_target(manual_page ALL DEPENDS ${QUINDORA_MANUAL_PAGE}.gz)
  install(FILES ${QUINDORA_MANUAL_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${QUINDORA_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
