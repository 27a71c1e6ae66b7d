# The record of an install that the uninstall target undoes: install_record.txt in the top build
# folder. An install checks first that it can write a record that says what it does
# (grade_report_start_record), and writes it as its last step (grade_report_write_record);
# Uninstall.cmake reads it. CMake's own install_manifest.txt lists the same files, but every cpack
# run rewrites it with the files of the package that it makes. Each line of the record is a word,
# a space and a path:
#
#   prefix P    the install prefix, absolute
#   docs D      the documents' folder, absolute; empty where they lie beside the program
#   destdir S   DESTDIR as CMake applied it (see grade_report_destdir); empty without one
#   ran-in W    the folder that the install ran in, from which a relative DESTDIR is taken
#
# then, for each file that the install wrote and each folder that it made (one that was not there
# before it, or that an earlier install to the same place made), without DESTDIR, two lines:
#
#   file F  or  made F
#   in R        where the folder that holds it, under DESTDIR, resolved at the install
#
# and last a line that is the word end alone. With R, the uninstall removes nothing through a
# folder that has become a link since. Every path is absolute and plain (no '.', '..' or '//'),
# and holds no line end; the install stops before it installs anything where one would not be.
# No path goes through a CMake list, which cuts at ';' and at unpaired brackets.

# Included by the install's script, which sets no policies of its own; its functions keep these.
cmake_policy(VERSION 3.25)

set(grade_report_record_header prefix docs destdir ran-in)

# Takes the first line off a text: sets LINE to it, and TEXT to the rest; a last line needs no
# line end. Usage: grade_report_take_line(TEXT LINE)
function(grade_report_take_line text line)
  string(FIND "${${text}}" "\n" end)
  if(end EQUAL -1)
    set(${line} "${${text}}" PARENT_SCOPE)
    set(${text} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${${text}}" 0 ${end} first)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${${text}}" ${end} -1 rest)
    set(${line} "${first}" PARENT_SCOPE)
    set(${text} "${rest}" PARENT_SCOPE)
  endif()
endfunction()

# Adds a line to a text of lines that does not hold it yet. Usage: grade_report_add_line(TEXT LINE)
function(grade_report_add_line text line)
  string(FIND "\n${${text}}" "\n${line}\n" found)
  if(found EQUAL -1)
    set(${text} "${${text}}${line}\n" PARENT_SCOPE)
  endif()
endfunction()

# DESTDIR as CMake applies it, made absolute from the folder that the install runs in: '/' for
# '\', a leading '~/' for the home folder, without a final '/'. PROBLEM names a DESTDIR whose
# place the record could not name surely: '~user', which CMake takes for that user's home, and
# '..', which the system takes after the link before it, where a path's text would drop both.
# Usage: grade_report_destdir(VARIABLE PROBLEM FOLDER_IT_RAN_IN)
function(grade_report_destdir variable problem base)
  set(destdir "$ENV{DESTDIR}")
  set(why "")
  if(NOT destdir STREQUAL "")
    string(REPLACE "\\" "/" destdir "${destdir}")
    if(destdir MATCHES "^~(/|$)" AND DEFINED ENV{HOME})
      string(SUBSTRING "${destdir}" 1 -1 rest)
      set(destdir "$ENV{HOME}${rest}")
    elseif(destdir MATCHES "^~")
      set(why "DESTDIR=${destdir} begins with '~' and names no home folder of this user's")
    endif()
    if(destdir MATCHES "(^|/)\\.\\.(/|$)")
      set(why "DESTDIR=${destdir} holds '..'")
    endif()
    cmake_path(ABSOLUTE_PATH destdir BASE_DIRECTORY "${base}" NORMALIZE)
    string(REGEX REPLACE "/+$" "" destdir "${destdir}")
  endif()
  set(${variable} "${destdir}" PARENT_SCOPE)
  set(${problem} "${why}" PARENT_SCOPE)
endfunction()

# Where the install puts a path of the prefix: under DESTDIR, less a Windows drive.
# Usage: grade_report_staged(VARIABLE DESTDIR PATH)
function(grade_report_staged variable destdir path)
  if(NOT destdir STREQUAL "" AND path MATCHES "^[A-Za-z]:/")
    string(SUBSTRING "${path}" 2 -1 path)
  endif()
  set(${variable} "${destdir}${path}" PARENT_SCOPE)
endfunction()

# A path as the record holds it: absolute, from BASE where it is not, and plain. PROBLEM names
# what keeps the record from holding it. Usage: grade_report_plain(VARIABLE PROBLEM BASE PATH)
function(grade_report_plain variable problem base path)
  set(why "")
  if(path MATCHES "\n")
    set(why "${path} holds a line end")
  elseif(path MATCHES ";")
    set(why "${path} holds a ';', at which CMake cuts the paths it lists")
  elseif(path MATCHES "(^|/)\\.\\.(/|$)")
    set(why "${path} holds '..'")
  endif()
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${base}" NORMALIZE)
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${variable} "${path}" PARENT_SCOPE)
  set(${problem} "${why}" PARENT_SCOPE)
endfunction()

function(grade_report_cannot_record why)
  message(FATAL_ERROR "The install keeps a record of what it writes, which the uninstall target "
    "reads, and cannot make it say what this install would do: ${why}. Nothing was installed.")
endfunction()

# Run by the install before it installs any file: an install that could not write its record
# would leave files that no uninstall knows of. The record is written in a file of its own, moved
# over the record at the end, so that a link at the record's name is replaced, never written
# through; CMake's manifest goes now, a link at its name included, and so does one that another
# user's install left, which would fail this one at its end. Notes which of the folders that the
# install writes into, and of the folders above them, are not there yet: those that are there at
# the end, the install made. A cpack run, which installs the files of a package in its working
# folder, keeps no record: PackageStart.cmake marks it.
# Usage: grade_report_start_record(BUILD_FOLDER DOC_DIR FOLDERS), FOLDERS a ';'-separated list of
# folders, each relative to the prefix or absolute.
function(grade_report_start_record build doc_dir folders)
  if(DEFINED ENV{GRADE_REPORT_PACKAGING})
    return()
  endif()
  set(record "${build}/install_record.txt")
  set(manifest "${build}/install_manifest.txt")
  foreach(name IN ITEMS "${record}" "${manifest}")
    if(IS_DIRECTORY "${name}" AND NOT IS_SYMLINK "${name}")
      grade_report_cannot_record("${name} is a folder, where a record goes")
    endif()
  endforeach()
  # A link at the new record's name goes, and is not written through.
  file(REMOVE "${record}.new")
  # file(WRITE) would stop the install with CMake's own words; a copy says why in ours.
  file(COPY_FILE "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" "${record}.new" RESULT failed)
  if(failed)
    grade_report_cannot_record("it cannot write in ${build} (${failed})")
  endif()
  file(REMOVE "${record}.new" "${manifest}")

  # In a script, CMAKE_CURRENT_SOURCE_DIR is the folder that it runs in.
  set(ran_in "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ran_in MATCHES "\n")
    grade_report_cannot_record("the folder that it runs in, ${ran_in}, holds a line end")
  endif()
  grade_report_destdir(destdir problem "${ran_in}")
  if(NOT problem STREQUAL "")
    grade_report_cannot_record("${problem}")
  endif()
  # CMake takes the final '/' off a prefix, and so leaves none of the root folder's.
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  if(prefix STREQUAL "")
    set(prefix "/")
  endif()
  if(NOT destdir STREQUAL "" AND NOT IS_ABSOLUTE "${prefix}")
    grade_report_cannot_record("the prefix ${prefix} is relative, under DESTDIR")
  endif()
  grade_report_plain(prefix problem "${ran_in}" "${prefix}")
  if(NOT problem STREQUAL "")
    grade_report_cannot_record("the prefix ${problem}")
  endif()
  set(docs "")
  if(NOT doc_dir STREQUAL ".")
    grade_report_plain(docs problem "${prefix}" "${doc_dir}")
    if(NOT problem STREQUAL "")
      grade_report_cannot_record("the documents' folder ${problem}")
    endif()
  endif()

  # From each folder up to the root.
  set(absent "")
  string(REPLACE ";" "\n" folders "${folders}")
  string(APPEND folders "\n${docs}")
  while(NOT folders STREQUAL "")
    grade_report_take_line(folders folder)
    if(folder STREQUAL "")
      continue()
    endif()
    grade_report_plain(folder problem "${prefix}" "${folder}")
    if(NOT problem STREQUAL "")
      grade_report_cannot_record("the folder ${problem}")
    endif()
    set(parent "")
    while(NOT folder STREQUAL parent)
      grade_report_staged(staged "${destdir}" "${folder}")
      if(NOT EXISTS "${staged}" AND NOT IS_SYMLINK "${staged}")
        grade_report_add_line(absent "${folder}")
      endif()
      set(parent "${folder}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endwhile()

  # The folders that an earlier install to the same place made, and this one finds there, it made.
  set(header "prefix ${prefix}\ndocs ${docs}\ndestdir ${destdir}\n")
  if(EXISTS "${record}")
    file(READ "${record}" earlier)
    string(FIND "${earlier}" "${header}" same)
    if(same EQUAL 0)
      while(NOT earlier STREQUAL "")
        grade_report_take_line(earlier line)
        if(line MATCHES "^made ")
          string(SUBSTRING "${line}" 5 -1 folder)
          grade_report_add_line(absent "${folder}")
        endif()
      endwhile()
    else()
      message(WARNING "The last install from this build went elsewhere, as ${record} says; this "
        "install replaces that record, after which no uninstall removes those files: uninstall "
        "them first.")
    endif()
  endif()

  file(WRITE "${record}.new" "${header}ran-in ${ran_in}\n")
  set(grade_report_recorded "${ran_in}\n${destdir}\n${absent}" PARENT_SCOPE)
endfunction()

# A path of the record and, on the next line, where the folder that holds it resolves now.
function(grade_report_record_path record tag path staged)
  cmake_path(GET staged PARENT_PATH folder)
  file(REAL_PATH "${folder}" resolved)
  file(APPEND "${record}.new" "${tag} ${path}\nin ${resolved}\n")
endfunction()

# Run by the install after every file of the project is installed: a failed install leaves the
# last record as it was.
function(grade_report_write_record build)
  if(DEFINED ENV{GRADE_REPORT_PACKAGING})
    return()
  endif()
  set(record "${build}/install_record.txt")
  set(noted "${grade_report_recorded}")
  grade_report_take_line(noted ran_in)
  grade_report_take_line(noted destdir)
  # CMake lists the files it installed; none holds a ';', which the start stopped at.
  string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}")
  while(NOT files STREQUAL "")
    grade_report_take_line(files file)
    grade_report_plain(file problem "${ran_in}" "${file}")
    grade_report_staged(staged "${destdir}" "${file}")
    if(NOT EXISTS "${staged}" AND NOT IS_SYMLINK "${staged}")
      message(FATAL_ERROR "The install wrote ${file}, but not at ${staged}, where its record "
        "would say: the last record is left as it was.")
    endif()
    grade_report_record_path("${record}" file "${file}" "${staged}")
  endwhile()
  while(NOT noted STREQUAL "")
    grade_report_take_line(noted folder)
    grade_report_staged(staged "${destdir}" "${folder}")
    if(NOT folder STREQUAL "" AND IS_DIRECTORY "${staged}" AND NOT IS_SYMLINK "${staged}")
      grade_report_record_path("${record}" made "${folder}" "${staged}")
    endif()
  endwhile()
  file(APPEND "${record}.new" "end\n")
  file(RENAME "${record}.new" "${record}")
endfunction()
