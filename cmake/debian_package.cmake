# The Debian binary package, made by CPack from the install rules above:
#   scripts/package.sh    (or: cpack --config <build>/CPackConfig.cmake)
# gives quindora_<version>_<arch>.deb. Its Depends comes from dpkg-shlibdeps, which reads
# the libraries the binary links, so a library linked later joins it by itself.

# The Debian changelog of this native package, compressed as policy asks.
if(GZIP_PROGRAM)
  set(QUINDORA_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${QUINDORA_CHANGELOG} COPYONLY)
  add_custom_command(OUTPUT ${QUINDORA_CHANGELOG}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${QUINDORA_CHANGELOG}
    DEPENDS ${QUINDORA_CHANGELOG}
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${QUINDORA_CHANGELOG}.gz)
  install(FILES ${QUINDORA_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGE_CONTACT "Quindorall developers <quindorall@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
