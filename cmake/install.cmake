# Installing quire: both programs, the bundled manual as the bound book
# quire-manual (with HELP.DOC beside the data), the manual pages and the
# source-format document. `cpack -G DEB` (make deb) packs the same tree under /usr.
include(GNUInstallDirs)

# The manual pages: the version and date filled in, compressed as Debian ships them.
string(TIMESTAMP QUIRE_MAN_DATE "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, when set, wins
set(QUIRE_MAN_PAGES "")
foreach(page quire quire-bind)
  set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1.in ${roff} @ONLY)
  add_custom_command(OUTPUT ${roff}.gz
    COMMAND gzip -9nkf ${roff}
    DEPENDS ${roff}
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND QUIRE_MAN_PAGES ${roff}.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${QUIRE_MAN_PAGES})

install(TARGETS quire quire-bind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET manual)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/quire-manual DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES books/HELP.DOC DESTINATION ${CMAKE_INSTALL_DATADIR}/quire)
endif()
install(FILES ${QUIRE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/source-format.md docs/markdown.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quire)
set(CPACK_PACKAGE_VENDOR "quire developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal reader for self-contained electronic publications")
set(CPACK_PACKAGE_DESCRIPTION "quire shows a publication (its text, sections, colours and drawings)
full-screen in an 80-column terminal; quire-bind makes publications from a
text source and binds them into standalone books.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "quire developers <quire@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime dependencies are read off the installed executables; libcups,
# which the reader loads only when it prints through CUPS, is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripping would cut the bound image off the end of quire-manual.
set(CPACK_STRIP_FILES OFF)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS ${CPACK_DEBIAN_PACKAGE_RECOMMENDS} "libicu${QUIRE_ICU_MAJOR}")  # loaded when a source is bound
include(CPack)

if(QUIRE_TESTS)
  # The pages render cleanly; installing, uninstalling and the package are
  # tried in scratch directories.
  file(GLOB install_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/install/*_test.sh)
  foreach(t ${install_tests})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME install.${name} COMMAND bash ${t})
    set_tests_properties(install.${name} PROPERTIES ENVIRONMENT
      "QUIRE_BUILD_DIR=${CMAKE_BINARY_DIR};QUIRE_SOURCE_DIR=${CMAKE_SOURCE_DIR};LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=0"
      RESOURCE_LOCK quire_install_manifest TIMEOUT 300)
  endforeach()
endif()
