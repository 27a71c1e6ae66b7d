# Run by cpack as it starts to make a package (CPACK_PROJECT_CONFIG_FILE).

# Every time stamp in a package is the source's date: SOURCE_DATE_EPOCH where the caller sets it,
# else the date of the newest entry of the Debian changelog, which a release tarball carries as a
# clone does (git's history it does not).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(changelog "${CPACK_GRADE_REPORT_SOURCE_DIR}/packaging/deb/changelog")
  find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "Every time stamp in the package is the date of the newest entry of "
      "${changelog}, which dpkg-parsechangelog reads: install it (apt-get install dpkg-dev), or "
      "set SOURCE_DATE_EPOCH to the seconds since 1970 that the time stamps are to take.")
  endif()
  execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${changelog}" -S Timestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "dpkg-parsechangelog could not read the date of the newest entry of "
      "${changelog}, which every time stamp in the package takes: ${error}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# CPack copies the package it made into CPACK_OUTPUT_FILE_PREFIX, and names it there: dist/ in
# the source, whatever folder CPack works in.
set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
# The README installs dist/grade-report_*.deb: the package made now, not also one of an earlier
# release, whose name holds another version.
if(CPACK_GENERATOR STREQUAL "DEB")
  string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${CPACK_PACKAGE_DIRECTORY}")
  file(GLOB earlier "${pattern}/${CPACK_PACKAGE_NAME}_*.deb")
  foreach(package IN LISTS earlier)
    file(REMOVE "${package}")
  endforeach()
endif()

# CPack installs the files to pack in a working folder under its output folder, dist/ in the
# source, and two of its steps go wrong on that folder's path. Its archive writers convert the
# path through the locale to read each file, which fails for a letter outside ASCII in the C
# locale, and for bytes of another encoding (a folder named in EUC-KR, in a UTF-8 locale). And it
# finds the files with a pattern made from the path, in which brackets stand for other letters,
# so that it packs none. Where the path holds more than plain characters, CPack works through a
# link to the output folder whose own path is plain, in a folder of its own in the system's
# temporary folder. CPack copies the package out through the link after the last script of ours,
# so the link stays until the next run, which removes it: each run locks its folder until cpack
# ends, and removes the folders of earlier runs, of the same user, that no cpack holds.
# Native Windows paths reach the archive writers unconverted, and a link there needs rights.
set(plain_path "^[-A-Za-z0-9_./+,=@% ]*$")
if(CMAKE_HOST_UNIX AND NOT CPACK_PACKAGE_DIRECTORY MATCHES "${plain_path}")
  # A temporary folder whose own path is not plain will not do: the system's will.
  if(NOT "$ENV{TMPDIR}" MATCHES "${plain_path}")
    message(STATUS "CPack works through a link in /tmp, as TMPDIR=$ENV{TMPDIR} is not plain")
    set(ENV{TMPDIR} /tmp)
  endif()
  # Made absolute, as CPack takes a relative folder from somewhere else than mktemp does; then the
  # earlier runs' folders beside it.
  execute_process(
    COMMAND sh -c [[
      made=$(mktemp -d -t grade-report-package.XXXXXX) && cd "$made" && pwd -P &&
      find "${PWD%/*}" -mindepth 1 -maxdepth 1 -type d -name 'grade-report-package.*' \
        -user "$(id -u)" ! -path "$PWD"]]
    OUTPUT_VARIABLE folders OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" folders "${folders}")
  list(POP_FRONT folders folder)
  if(NOT folder MATCHES "${plain_path}")
    file(REMOVE_RECURSE "${folder}")
    message(FATAL_ERROR "The package is made through ${folder}, whose path holds more than "
      "ASCII letters, digits, spaces and -_./+,=@%, which CPack cannot work in.")
  endif()
  file(LOCK "${folder}/lock" GUARD PROCESS)
  foreach(earlier IN LISTS folders)
    file(LOCK "${earlier}/lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE busy)
    if(busy STREQUAL "0")
      file(LOCK "${earlier}/lock" RELEASE)
      # The link in it goes, not what it leads to.
      file(REMOVE_RECURSE "${earlier}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}")
  file(CREATE_LINK "${CPACK_PACKAGE_DIRECTORY}" "${folder}/dist" SYMBOLIC)
  message(STATUS "CPack works in ${CPACK_PACKAGE_DIRECTORY} through the link ${folder}/dist, as it "
    "cannot work in a path of more than plain characters")
  set(CPACK_PACKAGE_DIRECTORY "${folder}/dist")
endif()
