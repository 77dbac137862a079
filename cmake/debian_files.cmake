# Run by cpack on the installed tree before it packs it: the licence becomes
# the Debian copyright file, the changes a Debian changelog (signed by the
# maintainer, dated as each release), and lintian's overrides, each with its
# reason, are added.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")

# CHANGELOG: "quire VERSION (YYYY-MM-DD)" lines, each followed by its entries.
# (A ";" is kept apart while the text is a CMake list.)
file(READ "${doc}/CHANGELOG" text)
file(REMOVE "${doc}/CHANGELOG")
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(changelog "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^quire ([^ ]+) \\(([0-9-]+)\\)$")
    set(version "${CMAKE_MATCH_1}")
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00" OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND changelog "${trailer}quire (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n\n")
  elseif(NOT line STREQUAL "")
    string(APPEND changelog "${line}\n")
  endif()
endforeach()
string(APPEND changelog "${trailer}")
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
file(WRITE "${doc}/changelog" "${changelog}")
execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
configure_file("${CPACK_QUIRE_SOURCE_DIR}/cmake/lintian-overrides"
               "${overrides}/${CPACK_PACKAGE_NAME}" COPYONLY)
