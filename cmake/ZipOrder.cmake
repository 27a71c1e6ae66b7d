# Run by cpack after it makes a package (CPACK_POST_BUILD_SCRIPTS), before it copies it out.
# CPack's archive generators add the staged files in the order in which the file system lists
# them, which differs between file systems and, on ext4, between two disks. This writes the zip
# again with the same files in the order of their names, with the same writer as CPack (the one
# of `cmake -E tar`, which also takes its times from SOURCE_DATE_EPOCH, and its local time from
# the TZ that PackageDate.cmake set), so that nothing else in it changes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
    OUTPUT_VARIABLE entries RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not list the files in ${package}")
  endif()
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  string(REPLACE "\n" ";" entries "${entries}")
  # The entries are named from the folder that holds the staging folder.
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "/$" OR NOT EXISTS "${top}/${entry}" OR IS_DIRECTORY "${top}/${entry}")
      message(FATAL_ERROR "${package} holds ${entry}, which is no staged file in ${top}")
    endif()
  endforeach()
  list(SORT entries)
  file(SIZE "${package}" size)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}.sorted" --format=zip --
      ${entries}
    WORKING_DIRECTORY "${top}" RESULT_VARIABLE failed)
  if(NOT failed)
    file(SIZE "${package}.sorted" new_size)
  endif()
  # Only the order may change: the same entries, with the same modes, sizes and times.
  set(listings)
  foreach(zip IN ITEMS "${package}" "${package}.sorted")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tvf "${zip}" OUTPUT_VARIABLE listing)
    string(REPLACE "\n" ";" listing "${listing}")
    list(SORT listing)
    string(JOIN "\n" listing ${listing})
    list(APPEND listings "${listing}")
  endforeach()
  list(GET listings 0 before)
  list(GET listings 1 after)
  if(failed OR NOT new_size EQUAL size OR NOT before STREQUAL after)
    message(FATAL_ERROR "Could not write ${package} again with its files in order")
  endif()
  file(RENAME "${package}.sorted" "${package}")
endforeach()
