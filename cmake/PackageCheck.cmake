# Run by cpack after it makes a package (CPACK_POST_BUILD_SCRIPTS), last, before it copies it
# out. CPack reports success for a package that holds nothing when it found no file to pack, so
# each package must hold every file that was installed for it. One that does not fails the
# command, and is removed, with any earlier package of its name in the output folder, so that
# none is left to be shipped by mistake: CPack copies a package out even after a script failed.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
  "${CPACK_TEMPORARY_DIRECTORY}/*")
# Beside the files that a Debian package installs, all in folders, CPack keeps the package's
# members (control, md5sums and the like).
if(CPACK_GENERATOR STREQUAL "DEB")
  list(FILTER staged INCLUDE REGEX "/")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(package MATCHES "\\.deb$")
    find_program(DPKG_DEB dpkg-deb REQUIRED)
    execute_process(COMMAND "${DPKG_DEB}" --fsys-tarfile "${package}"
      COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C tar -t
      OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    set(top ".")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
      OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    set(top "${CPACK_PACKAGE_FILE_NAME}")
  endif()
  string(REPLACE "\n" ";" held "${listing}")
  set(missing)
  foreach(file IN LISTS staged)
    if(NOT "${top}/${file}" IN_LIST held)
      list(APPEND missing "${file}")
    endif()
  endforeach()
  if(NOT staged OR missing)
    if(NOT staged)
      string(CONCAT cause "has no file installed for it: none was found in "
        "${CPACK_TEMPORARY_DIRECTORY}, as where a bracket, * or ? in that path makes CPack's "
        "pattern for the files miss them")
    else()
      set(cause "lacks ${missing}, which were installed for it")
    endif()
    file(REMOVE "${package}" "${CPACK_OUTPUT_FILE_PREFIX}/${name}")
    if(EXISTS "${CPACK_OUTPUT_FILE_PREFIX}/${name}")
      string(APPEND cause ", and an earlier ${CPACK_OUTPUT_FILE_PREFIX}/${name} could not be "
        "removed: do not ship it")
    endif()
    message(FATAL_ERROR "The package ${name} ${cause}.")
  endif()
endforeach()
