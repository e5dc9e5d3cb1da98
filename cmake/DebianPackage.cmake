# What the Debian packages need from the build. scripts/package makes them with Debian's own
# tools, one package from each install component of the same name:
#   sievix-cli  the command-line tool in the program folder /usr/lib/sievix, linked from
#               /usr/bin, with its manual page and bash completion; no desktop library
#   sievix      the desktop program beside its sounds and help book, linked from /usr/bin, with
#               the menu entry, AppStream data, icons and manual page
# Here: the control file, and each package's Debian documents.

set(SIEVIX_PACKAGE_MAINTAINER "The Sievix developers <sievix@example.com>" CACHE STRING
  "The Maintainer field of the Debian packages: a name and an address")

# The packages' fields; dpkg-gencontrol fills in the version (the newest changelog entry's), the
# libraries (dpkg-shlibdeps) and the installed size.
set(SIEVIX_DEBIAN_FOLDER ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/assets/debian/control.in ${SIEVIX_DEBIAN_FOLDER}/control @ONLY)

# Only the packages need these; a plain `cmake --install` leaves them out (EXCLUDE_FROM_ALL
# installs a file only when its component is asked for by name, as scripts/package does).
set(changelogSource ${CMAKE_SOURCE_DIR}/assets/debian/changelog)
set(changelog ${CMAKE_BINARY_DIR}/desktop/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${GZIP} -9nc ${changelogSource} > ${changelog}
  DEPENDS ${changelogSource}
  COMMENT "Compressing the Debian changelog")
add_custom_target(sievix_debian_changelog ALL DEPENDS ${changelog})
foreach(package IN ITEMS sievix-cli sievix)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
    COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()
# The packaged program knows that the package manager updates it: its update check skips the
# write test and the updater (the name is kInstalledByPackageMarker in src/update).
install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/installed-by-package
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/sievix COMPONENT sievix EXCLUDE_FROM_ALL)
