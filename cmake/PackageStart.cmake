# Run by cpack before it makes a package. Every time stamp in a package is the source's date:
# SOURCE_DATE_EPOCH where the caller sets it, else the date of the newest entry of the Debian
# changelog, which a release tarball carries as a clone does (git's history it does not).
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
