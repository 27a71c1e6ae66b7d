# Run by the uninstall target: removes every file that the last `cmake --install` of this build
# wrote, as its record lists them (see InstallRecord.cmake), then each folder that this leaves
# empty and that is the project's own (the documents', and any named after the project), and last
# the record and CMake's manifest, which an install as root leaves as root's. Folders shared with
# other programs stay. CMake offers no uninstall of its own.
# Usage: cmake -DMANIFEST=... -DRECORD=... -DFOLDER_NAME=... -P Uninstall.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake)

# A path may hold any byte but a line end: every path stays a whole string, in quoted arguments.
# file(STRINGS) would cut lines at bytes beyond ASCII, and a CMake list at ';' and unpaired
# brackets.
function(take_line text line)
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

# Where the install put a path that its manifest lists: under DESTDIR, less a Windows drive.
function(staged path variable)
  if(NOT destdir STREQUAL "" AND path MATCHES "^[A-Za-z]:/")
    string(SUBSTRING "${path}" 2 -1 path)
  endif()
  set(${variable} "${destdir}${path}" PARENT_SCOPE)
endfunction()

# file(REMOVE) and `cmake -E rm` keep the system's reason for a failure to themselves; rm and
# rmdir say it.
function(remove path)
  message(STATUS "Removing ${path}")
  if(CMAKE_HOST_UNIX)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE failed ERROR_VARIABLE why)
    else()
      execute_process(COMMAND rm -f -- "${path}" RESULT_VARIABLE failed ERROR_VARIABLE why)
    endif()
  else()
    file(REMOVE_RECURSE "${path}")
    set(why "it is still there")
    set(failed NO)
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      set(failed YES)
    endif()
  endif()
  if(failed)
    message(FATAL_ERROR "Could not remove ${path}: ${why}")
  endif()
endfunction()

# Only the project's own folders go, and only when nothing is left in them.
function(remove_if_empty folder)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    # The folder's own name is no pattern: a bracket in it stands for itself.
    string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${pattern}/*")
    if(left STREQUAL "")
      remove("${folder}")
    endif()
  endif()
endfunction()

if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "${RECORD} does not exist: nothing was installed from this build, or it was "
    "installed before the build kept such a record (install again, then uninstall). Nothing was "
    "removed.")
endif()
file(READ "${RECORD}" record)
take_line(record prefix)
take_line(record docs)
take_line(record destdir)

# An unset DESTDIR means the real prefix, as for the install: files there that a staged install
# did not write must stay, and removing the staged ones instead would not be what was asked.
grade_report_destdir(wanted)
if(NOT wanted STREQUAL destdir)
  foreach(made IN ITEMS wanted destdir)
    set(${made}_as "with DESTDIR=${${made}}")
    if(${made} STREQUAL "")
      set(${made}_as "without DESTDIR")
    endif()
  endforeach()
  message(FATAL_ERROR "The last install from this build was made ${destdir_as}, and this "
    "uninstall runs ${wanted_as} (a relative DESTDIR is taken from the build folder): run it "
    "${destdir_as}. Nothing was removed.")
endif()
if(prefix MATCHES ";")
  message(FATAL_ERROR "CMake cuts each path that it lists at its ';', so the record does not say "
    "what was installed under ${prefix}: remove those files by hand. Nothing was removed.")
endif()

# Every line is checked before anything is removed, so that a bad record removes nothing.
if(CMAKE_HOST_WIN32)
  set(absolute "^[A-Za-z]:/")
else()
  set(absolute "^/")
endif()
# The files come after three lines of the record.
set(count 0)
set(line 3)
set(present 0)
while(NOT record STREQUAL "")
  take_line(record file)
  math(EXPR count "${count} + 1")
  math(EXPR line "${line} + 1")
  if(NOT file MATCHES "${absolute}")
    message(FATAL_ERROR "Line ${line} of ${RECORD} is not an absolute path: '${file}'. "
      "Nothing was removed.")
  endif()
  staged("${file}" file_${count})
  if(IS_DIRECTORY "${file_${count}}" AND NOT IS_SYMLINK "${file_${count}}")
    message(FATAL_ERROR "Line ${line} of ${RECORD} names a folder, which no install here "
      "writes: ${file_${count}}. Nothing was removed.")
  endif()
  if(EXISTS "${file_${count}}" OR IS_SYMLINK "${file_${count}}")
    math(EXPR present "${present} + 1")
  endif()
endwhile()
# A record that names no file that is there does not describe what lies here: it is not taken to
# say that the uninstall has nothing to do.
if(present EQUAL 0)
  set(where "at its place")
  if(NOT destdir STREQUAL "")
    set(where "under DESTDIR ${destdir}")
  endif()
  message(FATAL_ERROR "None of the ${count} files that ${RECORD} lists is ${where}: they were "
    "removed already, or put elsewhere. Nothing was removed.")
endif()

foreach(i RANGE 1 ${count})
  if(EXISTS "${file_${i}}" OR IS_SYMLINK "${file_${i}}")
    remove("${file_${i}}")
  else()
    message(STATUS "Already gone: ${file_${i}}")
  endif()
endforeach()
foreach(i RANGE 1 ${count})
  cmake_path(GET file_${i} PARENT_PATH folder)
  cmake_path(GET folder FILENAME name)
  if(name STREQUAL FOLDER_NAME)
    remove_if_empty("${folder}")
  endif()
endforeach()
if(NOT docs STREQUAL "")
  staged("${docs}" docs)
  remove_if_empty("${docs}")
endif()
remove("${RECORD}")
if(EXISTS "${MANIFEST}")
  remove("${MANIFEST}")
endif()
