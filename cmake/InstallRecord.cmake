# The record of an install that the uninstall target undoes: install_record.txt in the top build
# folder. An install checks first that it can write the record (grade_report_start_record), and
# writes it as its last step (grade_report_write_record); Uninstall.cmake reads it. CMake's own
# install_manifest.txt lists the same files, but every cpack run rewrites it with the files of the
# package that it makes. Each line of the record is a word, a space and a path:
#
#   prefix P    the install prefix
#   docs D      the documents' folder, absolute; empty where they lie beside the program
#   destdir S   DESTDIR as CMake applied it (see grade_report_destdir); empty without one
#   ran-in W    the folder that the install ran in, from which a relative DESTDIR is taken
#
# and then, for each file that the install wrote and each folder that it made (one that was not
# there before it), as CMake lists them, without DESTDIR, two lines:
#
#   file F  or  made F
#   in R        where the folder that holds it, under DESTDIR, resolved at the install
#
# With R, the uninstall removes nothing through a folder that has become a link since.

# Included by the install's script, which sets no policies of its own; its functions keep these.
cmake_policy(VERSION 3.25)

set(grade_report_record_header prefix docs destdir ran-in)

# DESTDIR as CMake applies it: '/' for '\', a leading '~' for the home folder, made absolute from
# the folder that the install runs in, and without a final '/'.
# Usage: grade_report_destdir(VARIABLE FOLDER_IT_RAN_IN)
function(grade_report_destdir variable base)
  set(destdir "$ENV{DESTDIR}")
  if(NOT destdir STREQUAL "")
    string(REPLACE "\\" "/" destdir "${destdir}")
    if(destdir MATCHES "^~(/|$)")
      string(SUBSTRING "${destdir}" 1 -1 rest)
      set(destdir "$ENV{HOME}${rest}")
    endif()
    cmake_path(ABSOLUTE_PATH destdir BASE_DIRECTORY "${base}" NORMALIZE)
    string(REGEX REPLACE "/+$" "" destdir "${destdir}")
  endif()
  set(${variable} "${destdir}" PARENT_SCOPE)
endfunction()

# Where the install puts a path of the prefix: under DESTDIR, less a Windows drive.
# Usage: grade_report_staged(VARIABLE DESTDIR PATH)
function(grade_report_staged variable destdir path)
  if(NOT destdir STREQUAL "" AND path MATCHES "^[A-Za-z]:/")
    string(SUBSTRING "${path}" 2 -1 path)
  endif()
  set(${variable} "${destdir}${path}" PARENT_SCOPE)
endfunction()

# The documents' folder as an absolute path; empty where they lie beside the program.
function(grade_report_docs variable doc_dir)
  set(docs "")
  if(NOT doc_dir STREQUAL ".")
    set(docs "${doc_dir}")
    if(NOT IS_ABSOLUTE "${docs}")
      set(docs "${CMAKE_INSTALL_PREFIX}/${docs}")
    endif()
  endif()
  set(${variable} "${docs}" PARENT_SCOPE)
endfunction()

# In a script, CMAKE_CURRENT_SOURCE_DIR is the folder that it runs in, from which CMake takes a
# relative DESTDIR. CPack installs the files of each package in its working folder,
# _CPack_Packages, which is no install to undo.
macro(grade_report_is_packaging variable)
  grade_report_destdir(destdir "${CMAKE_CURRENT_SOURCE_DIR}")
  set(${variable} NO)
  if("${destdir}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
    set(${variable} YES)
  endif()
endmacro()

# Run by the install before it installs any file: an install that could not write its record
# would leave files that no uninstall knows of. The record is written in a file of its own, moved
# over the record at the end, so that a link at the record's name is replaced, never written
# through; whatever lies at CMake's manifest's name goes now, for the same reason, and so that a
# manifest that another user's install left does not fail this one at its end. Notes which of the
# folders that the install writes into, and of the folders above them up to the prefix, are not
# there yet: those that are there at the end, the install made.
# Usage: grade_report_start_record(BUILD_FOLDER DOC_DIR FOLDERS), FOLDERS a list of folders, each
# relative to the prefix or absolute.
function(grade_report_start_record build doc_dir folders)
  grade_report_is_packaging(packaging)
  if(packaging)
    return()
  endif()
  set(record "${build}/install_record.txt")
  # A link at the new record's name goes, and is not written through.
  file(REMOVE "${record}.new")
  # file(WRITE) would stop the install with CMake's own words; a copy says why in ours.
  file(COPY_FILE "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" "${record}.new" RESULT failed)
  if(failed)
    message(FATAL_ERROR "The install keeps a record of the files it writes, which the uninstall "
      "target reads, in ${record}, and cannot write there (${failed}): run it as a user who may "
      "write in ${build}. Nothing was installed.")
  endif()
  file(REMOVE "${record}.new" "${build}/install_manifest.txt")

  grade_report_docs(docs "${doc_dir}")
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
  set(absent "")
  foreach(folder IN LISTS folders docs)
    if(NOT IS_ABSOLUTE "${folder}")
      cmake_path(APPEND prefix "${folder}" OUTPUT_VARIABLE folder)
    endif()
    cmake_path(NORMAL_PATH folder)
    string(REGEX REPLACE "(.)/+$" "\\1" folder "${folder}")
    # Up to the prefix; a folder outside it (the documents') alone.
    set(climbing YES)
    while(climbing)
      grade_report_staged(staged "${destdir}" "${folder}")
      if(NOT EXISTS "${staged}" AND NOT IS_SYMLINK "${staged}")
        list(APPEND absent "${folder}")
      endif()
      cmake_path(IS_PREFIX prefix "${folder}" NORMALIZE in_prefix)
      if(NOT in_prefix OR folder STREQUAL prefix)
        set(climbing NO)
      else()
        cmake_path(GET folder PARENT_PATH folder)
      endif()
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES absent)
  file(WRITE "${record}.new" "prefix ${prefix}\ndocs ${docs}\ndestdir ${destdir}\n"
    "ran-in ${CMAKE_CURRENT_SOURCE_DIR}\n")
  set(grade_report_absent_folders "${absent}" PARENT_SCOPE)
endfunction()

# A path of the record and, on the next line, where the folder that holds it resolves now.
function(grade_report_record_path record destdir tag path)
  grade_report_staged(staged "${destdir}" "${path}")
  cmake_path(GET staged PARENT_PATH folder)
  file(REAL_PATH "${folder}" resolved)
  file(APPEND "${record}.new" "${tag} ${path}\nin ${resolved}\n")
endfunction()

# Run by the install after every file of the project is installed: a failed install leaves the
# last record as it was.
function(grade_report_write_record build)
  grade_report_is_packaging(packaging)
  if(packaging)
    return()
  endif()
  set(record "${build}/install_record.txt")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    grade_report_record_path("${record}" "${destdir}" file "${file}")
  endforeach()
  foreach(folder IN LISTS grade_report_absent_folders)
    grade_report_staged(staged "${destdir}" "${folder}")
    if(IS_DIRECTORY "${staged}" AND NOT IS_SYMLINK "${staged}")
      grade_report_record_path("${record}" "${destdir}" made "${folder}")
    endif()
  endforeach()
  file(RENAME "${record}.new" "${record}")
endfunction()
