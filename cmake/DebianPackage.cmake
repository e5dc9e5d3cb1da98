# The Debian package, made by CPack from what `cmake --install` lays out (scripts/package runs
# it): the program folder under /usr/lib/sievix, both commands linked from /usr/bin, the desktop
# files, the manual pages and the Debian documents below.

set(SIEVIX_PACKAGE_MAINTAINER "The Sievix developers <sievix@example.com>" CACHE STRING
  "The Maintainer field of the Debian package: a name and an address")

# Only the package needs these; a plain `cmake --install` leaves them out.
set(debianDocuments ${CMAKE_INSTALL_DATADIR}/doc/sievix)
set(changelog ${CMAKE_BINARY_DIR}/desktop/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/assets/debian/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(sievix_debian_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/copyright ${changelog}
  DESTINATION ${debianDocuments} COMPONENT debian EXCLUDE_FROM_ALL)
# The packaged program knows that the package manager updates it: its update check skips the
# write test and the updater (the name is kInstalledByPackageMarker in src/update).
install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/installed-by-package
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/sievix COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sievix
  COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sievix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Everything in one package, the Debian documents included.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # sievix_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIEVIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SIEVIX_WEB_SITE_ADDRESS}")
# Libraries as dpkg-shlibdeps finds them in the executables; what the program starts by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep or remove the lines of a text file by conditions")
set(CPACK_PACKAGE_DESCRIPTION [[
Sievix keeps or removes the lines of a text file. A line must contain, not
contain, equal or not equal a text; two such conditions are joined by And or
Or, and case is told apart or ignored under the user's locale. The kept lines
are written to a new file in their input order, and Sievix reports how many
lines were kept and removed.

The package holds the desktop program sievix, a small window for the files and
the conditions, and the command-line tool sievix-cli, which does the same job
in pipelines and on files of any size.]])

include(CPack)
