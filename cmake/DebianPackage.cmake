# The Debian package's version, changelog and files, for GRADE_REPORT_DEBIAN_PACKAGE (the deb
# preset). debhelper, which would do most of this, works only in a Debian source package.

# Its version names the commit that it is built from, after the release's own, as Debian names a
# snapshot of upstream's work: 1.0.0+git20261216.085224.9abdd3d, the commit's time in UTC and its
# hash. A later commit's package has a later version, so that apt replaces the installed one with
# it. A clone asks git; a release tarball, which git archive makes without git's history, carries
# the commit in packaging/commit, where git archive writes it (see .gitattributes).
file(STRINGS packaging/commit commit REGEX "^[0-9]+ [0-9a-f]+$")
if(NOT commit AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
  find_program(GRADE_REPORT_GIT git REQUIRED)
  execute_process(COMMAND ${GRADE_REPORT_GIT} log -1 --format=%ct\ %H
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT commit MATCHES "^([0-9]+) ([0-9a-f]+)$")
  message(FATAL_ERROR "The Debian package's version names the commit that it is built from, "
    "which this tree does not say: make the package in a clone of the project's repository, or "
    "in a release tarball that git archive made.")
endif()
set(seconds ${CMAKE_MATCH_1})
set(hash ${CMAKE_MATCH_2})
string(SUBSTRING ${hash} 0 7 short)
# string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH names, where it is set; the caller's
# own, or none, is put back after.
unset(callers_epoch)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(callers_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${seconds})
string(TIMESTAMP time "%Y%m%d.%H%M%S" UTC)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED callers_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${callers_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
set(GRADE_REPORT_DEBIAN_VERSION ${PROJECT_VERSION}+git${time}.${short})

# The package's changelog says what that version is: an entry of its own, signed as the release's
# newest entry is, above the release's changelog.
file(READ packaging/deb/changelog releases)
string(REGEX MATCH "\n -- [^\n]*>  " trailer "${releases}")
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
file(WRITE ${changelog} "${PROJECT_NAME} (${GRADE_REPORT_DEBIAN_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from commit ${hash},\n    after the release ${PROJECT_VERSION}.\n"
  "${trailer}${date}\n\n${releases}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/commit
  packaging/deb/changelog)

# Stripped as dh_strip strips a program: its symbols and debugging sections, and the compiler's
# .comment and .note sections, go.
install_one(${program_dir} ${program} TARGETS grade-report RUNTIME
  CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/${program}\"
    COMMAND_ERROR_IS_FATAL ANY)")
install_one(${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides ${PROJECT_NAME}
  FILES packaging/deb/lintian-overrides RENAME ${PROJECT_NAME})

# The manual page, the changelog, and each document of packaging/documents or what Debian ships
# in its place, compressed as dh_compress compresses them: the page, the changelog and each
# document over 4 KiB but the copyright file. gzip's -n keeps the file's name and time out.
set(always ${CMAKE_CURRENT_SOURCE_DIR}/man/grade-report.1 ${changelog})
set(documents ${always})
foreach(line IN LISTS shipped)
  string(REGEX REPLACE ".* " "" document "${line}")
  list(APPEND documents ${document})
endforeach()
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(document IN LISTS documents)
  cmake_path(ABSOLUTE_PATH document)
  cmake_path(GET document FILENAME name)
  set(folder ${doc_dir})
  if(name STREQUAL "grade-report.1")
    set(folder ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  file(SIZE ${document} size)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
  if(name STREQUAL "copyright" OR (size LESS_EQUAL 4096 AND NOT document IN_LIST always))
    install_one(${folder} ${name} FILES ${document})
    continue()
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/debian/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${document} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${document}
    VERBATIM)
  list(APPEND compressed ${copy}.gz)
  install_one(${folder} ${name}.gz FILES ${copy}.gz)
endforeach()
add_custom_target(debian-documents ALL DEPENDS ${compressed})
