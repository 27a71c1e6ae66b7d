# The record of an install that the uninstall target undoes: install_record.txt in the top build
# folder, written by the install as its last step (grade_report_write_record) and read by
# Uninstall.cmake. It holds the prefix, the documents' folder (none where they lie beside the
# program), the DESTDIR, and then every file that the install wrote, a line each, as CMake lists
# them: without DESTDIR. CMake's own install_manifest.txt lists the same files, but every cpack
# run rewrites it with the files of the package that it makes.

# DESTDIR as CMake applies it: '/' for '\', a leading '~' for the home folder, made absolute from
# the folder that the command runs in, and without a final '/'.
function(grade_report_destdir variable)
  set(destdir "$ENV{DESTDIR}")
  if(NOT destdir STREQUAL "")
    string(REPLACE "\\" "/" destdir "${destdir}")
    if(destdir MATCHES "^~(/|$)")
      string(SUBSTRING "${destdir}" 1 -1 rest)
      set(destdir "$ENV{HOME}${rest}")
    endif()
    # From CMAKE_CURRENT_SOURCE_DIR, which a script has as the folder it runs in.
    cmake_path(ABSOLUTE_PATH destdir NORMALIZE)
    string(REGEX REPLACE "/+$" "" destdir "${destdir}")
  endif()
  set(${variable} "${destdir}" PARENT_SCOPE)
endfunction()

# Run by the install, after every file of the project is installed: a failed install leaves the
# last record as it was. CPack installs the files of each package in its working folder,
# _CPack_Packages, which is no install to undo.
function(grade_report_write_record record doc_dir)
  grade_report_destdir(destdir)
  if("${destdir}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
    return()
  endif()
  set(docs "")
  if(NOT doc_dir STREQUAL ".")
    set(docs "${doc_dir}")
    if(NOT IS_ABSOLUTE "${docs}")
      set(docs "${CMAKE_INSTALL_PREFIX}/${docs}")
    endif()
  endif()
  # A list: joined as CMake joins it into its own manifest.
  string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}")
  file(WRITE "${record}" "${CMAKE_INSTALL_PREFIX}\n${docs}\n${destdir}\n${files}\n")
endfunction()
