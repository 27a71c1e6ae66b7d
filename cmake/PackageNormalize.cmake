# Run by cpack after it makes a package (CPACK_POST_BUILD_SCRIPTS), before it copies it out.
# CPack's archive writers take the order of a zip's files from the file system, the modes of a
# .deb's ar members from the umask, and the user and group of a zip's files from the builder.
# strip-nondeterminism, which Debian's own builds run on every package, sets each of them to a
# fixed value, and every time stamp to SOURCE_DATE_EPOCH. A zip keeps local times: they are UTC.
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # Its handler of ar archives, which a .deb is, is one to ask for.
  if(package MATCHES "\\.deb$")
    set(type --normalizers=+ar --type=ar)
  elseif(package MATCHES "\\.zip$")
    set(type --type=zip)
  else()
    continue()
  endif()
  if(NOT STRIP_NONDETERMINISM)
    message(FATAL_ERROR "The package is made the same whoever builds it with strip-nondeterminism, "
      "which was not found: install it (apt-get install strip-nondeterminism).")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 "${STRIP_NONDETERMINISM}" ${type}
      --timestamp=$ENV{SOURCE_DATE_EPOCH} "${package}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
