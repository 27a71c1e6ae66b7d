# What cpack runs for each package at three of its steps, which its variables tell apart: as it
# starts (CPACK_PROJECT_CONFIG_FILE), neither of the two below is set; once it has installed the
# files to pack (CPACK_PRE_BUILD_SCRIPTS), CPACK_TEMPORARY_DIRECTORY names their folder; once it
# has made the package (CPACK_POST_BUILD_SCRIPTS), before it copies it out, CPACK_PACKAGE_FILES
# names it too.
if(DEFINED CPACK_PACKAGE_FILES)
  # CPack's archive writers take the order of a zip's files from the file system, the modes of a
  # .deb's ar members from the umask, and the user and group of a zip's files from the builder.
  # strip-nondeterminism, which Debian's own builds run on every package, sets each of them to a
  # fixed value, and every time stamp to SOURCE_DATE_EPOCH. A zip keeps local times: they are UTC.
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    # Its handler of ar archives, which a .deb is, is one to ask for.
    if(package MATCHES "\\.deb$")
      set(type --normalizers=+ar --type=ar)
    elseif(package MATCHES "\\.zip$")
      set(type --type=zip)
    else()
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 strip-nondeterminism ${type}
      --timestamp=$ENV{SOURCE_DATE_EPOCH} "${package}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip-nondeterminism (apt-get install strip-nondeterminism), which "
        "makes the package the same whoever builds it, failed: ${failed}")
    endif()
  endforeach()
  return()
endif()

if(DEFINED CPACK_TEMPORARY_DIRECTORY)
  # The install makes folders as mkdir does, under the builder's umask: 077 would leave them
  # rwx------ in the package. The files have their modes from install() already.
  file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  return()
endif()

# Every time stamp in a package is the source's date: SOURCE_DATE_EPOCH where the caller sets it,
# else the date of the newest entry of the Debian changelog, which a release tarball carries as a
# clone does (git's history it does not).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(changelog "${CPACK_GRADE_REPORT_SOURCE_DIR}/packaging/deb/changelog")
  execute_process(COMMAND dpkg-parsechangelog -l "${changelog}" -S Timestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "Every time stamp in the package is the date of the newest entry of "
      "${changelog}, which dpkg-parsechangelog (apt-get install dpkg-dev) could not read: "
      "${failed} ${error}. SOURCE_DATE_EPOCH, set to seconds since 1970, would stand for it.")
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

# CPack works in a folder under dist/, and goes wrong on its path: its archive writers convert it
# through the locale (a letter outside ASCII fails in the C locale, as do EUC-KR bytes in a UTF-8
# one), and it finds the files with a pattern made from it, in which brackets stand for other
# letters, so that it packs none and reports success. Where the path holds more than plain
# characters, CPack works through a link to dist/ in a folder of the temporary folder's. It copies
# the package out through the link after the last step here, so each run locks its folder until
# cpack ends and removes the same user's earlier ones that no cpack holds. Native Windows paths
# reach the archive writers unconverted, and a link there needs rights.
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
