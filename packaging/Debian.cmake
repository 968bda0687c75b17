# stampel-cli as a Debian package, made with CPack: a native package of the
# project's version (stampel-cli_1.1_amd64.deb), the program and its manual
# pages (installed by cli/), the copyright file and the changelog.
include(GNUInstallDirs)

set(STAMPEL_MAINTAINER "Stampel developers <stampel@example.org>" CACHE STRING
    "The Debian package's maintainer, as name <address>")

# The changelog: CHANGELOG.md in Debian's form, compressed without a name or
# time in it.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/stampel-cli)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${changelog}
          -DPACKAGE=stampel-cli -DMAINTAINER=${STAMPEL_MAINTAINER}
          -P ${PROJECT_SOURCE_DIR}/packaging/DebianChangelog.cmake
  COMMAND gzip -9nf ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/DebianChangelog.cmake
  VERBATIM)
add_custom_target(stampel_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stampel-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Stampel authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamp new dates into record files in batches")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "stampel-cli replaces the dates after the $100 and $101 markers of record\n"
  "files (*.rla, text in code page Windows-1251) with today's date, the next\n"
  "day or a given date, for whole folders at a time, from a terminal, cron or\n"
  "a systemd timer. It keeps the old file as a backup (*.bak), can put the\n"
  "backups back, and writes a results table and a report.\n"
  "\n"
  "A record is replaced in one rename from a temporary file beside it, so it\n"
  "stays whole under its name whenever the run is stopped; its mode, owner,\n"
  "group, ACL and user.* attributes stay. It is the command-line form of the\n"
  "Windows program Stampel; its messages are in Russian.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STAMPEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips its programs: the symbols, and the compiler's
# notes that nothing reads.
install(CODE "execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
  --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/stampel-cli\"
  COMMAND_ERROR_IS_FATAL ANY)")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
