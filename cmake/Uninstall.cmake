# Run by the uninstall target: removes every file that the last `cmake --install` of this build
# wrote, as its record lists them (see InstallRecord.cmake), then each folder that the install
# made and that this leaves empty, and last the record and CMake's manifest, which an install as
# root leaves as root's. A folder that was there before the install stays, empty or not. It checks
# the whole record before it removes anything, and stops, removing nothing, where the record names
# a file outside the prefix and the documents' folder, or a folder on the way to a file has become
# a link since the install. These checks catch accidents, not a record that someone changed on
# purpose: the prefix and the documents' folder are the record's own. CMake offers no uninstall.
# Usage: cmake -DMANIFEST=... -DRECORD=... -P Uninstall.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake)

string(CONCAT not_written "it is not a record that an install wrote (install again, then "
  "uninstall). Nothing was removed.")

# A path may hold any byte but a line end: every path stays a whole string, in quoted arguments.
# file(STRINGS) would cut lines at bytes beyond ASCII, and a CMake list at ';' and unpaired
# brackets. Takes the next line of the record, which must begin with the word TAG; sets the
# variable TAG to the rest.
set(line_number 0)
function(take tag)
  math(EXPR number "${line_number} + 1")
  if(record STREQUAL "")
    message(FATAL_ERROR "${RECORD} ends before its line ${number}, where '${tag}' should be: "
      "${not_written}")
  endif()
  grade_report_take_line(record line)
  string(LENGTH "${tag} " length)
  string(SUBSTRING "${line}" 0 ${length} start)
  if(NOT start STREQUAL "${tag} ")
    message(FATAL_ERROR "Line ${number} of ${RECORD} does not begin with '${tag} ': "
      "${not_written}")
  endif()
  string(SUBSTRING "${line}" ${length} -1 value)
  set(${tag} "${value}" PARENT_SCOPE)
  set(record "${record}" PARENT_SCOPE)
  set(line_number ${number} PARENT_SCOPE)
endfunction()

# rm and rmdir say why they fail, where file(REMOVE) and `cmake -E rm` keep it to themselves.
# Sets FAILED to why a path could not be removed, or to nothing.
function(remove path failed)
  message(STATUS "Removing ${path}")
  set(why "")
  if(CMAKE_HOST_UNIX)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE status ERROR_VARIABLE why)
    else()
      execute_process(COMMAND rm -f -- "${path}" RESULT_VARIABLE status ERROR_VARIABLE why)
    endif()
    if(status EQUAL 0)
      set(why "")
    endif()
  else()
    file(REMOVE_RECURSE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      set(why "it is still there")
    endif()
  endif()
  string(STRIP "${why}" why)
  set(${failed} "${why}" PARENT_SCOPE)
endfunction()

# A file that cannot be removed stops the uninstall, which keeps its record for another try.
function(remove_or_stop path)
  remove("${path}" failed)
  if(NOT failed STREQUAL "")
    message(FATAL_ERROR "Could not remove ${path}: ${failed}")
  endif()
endfunction()

if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "${RECORD} does not exist: nothing was installed from this build, or it was "
    "installed before the build kept such a record (install again, then uninstall). Nothing was "
    "removed.")
endif()
file(READ "${RECORD}" record)
foreach(tag IN LISTS grade_report_record_header)
  take(${tag})
endforeach()

# An unset DESTDIR means the real prefix, as for the install: files there that a staged install
# did not write must stay, and removing the staged ones instead would not be what was asked.
grade_report_destdir(wanted problem "${ran-in}")
if(NOT problem STREQUAL "" OR NOT wanted STREQUAL destdir)
  foreach(made IN ITEMS wanted destdir)
    set(${made}_as "with DESTDIR=${${made}}")
    if(${made} STREQUAL "")
      set(${made}_as "without DESTDIR")
    endif()
  endforeach()
  message(FATAL_ERROR "The last install from this build was made ${destdir_as}, and this "
    "uninstall runs ${wanted_as} (a relative DESTDIR is taken from the folder that the install "
    "ran in, ${ran-in}): run it ${destdir_as}. Nothing was removed.")
endif()
if(prefix MATCHES ";")
  message(FATAL_ERROR "CMake cuts each path that it lists at its ';', so the record does not say "
    "what was installed under ${prefix}: remove those files by hand. Nothing was removed.")
endif()

# Whether a path lies in a folder, or is it; no path lies in an empty folder name.
function(lies_in variable path folder)
  set(${variable} NO PARENT_SCOPE)
  if(folder STREQUAL "")
    return()
  endif()
  string(REGEX REPLACE "/$" "" folder "${folder}")
  string(LENGTH "${folder}/" length)
  string(SUBSTRING "${path}/" 0 ${length} start)
  if(start STREQUAL "${folder}/")
    set(${variable} YES PARENT_SCOPE)
  endif()
endfunction()

# Every entry is checked before anything is removed, so that a record that cannot be trusted
# removes nothing.
if(CMAKE_HOST_WIN32)
  set(absolute "^[A-Za-z]:/")
else()
  set(absolute "^/")
endif()
set(files 0)
set(folders "")
set(present 0)
while(NOT record MATCHES "^end\n?$")
  string(REGEX MATCH "^[a-z]+ " tag "${record}")
  if(tag STREQUAL "made ")
    take(made)
    set(path "${made}")
  else()
    take(file)
    set(path "${file}")
  endif()
  set(path_line ${line_number})
  take(in)
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
  if(NOT path MATCHES "${absolute}" OR NOT normal STREQUAL path)
    message(FATAL_ERROR "Line ${path_line} of ${RECORD} names no absolute path in its plain "
      "form: '${path}'. Nothing was removed.")
  endif()
  lies_in(in_prefix "${path}" "${prefix}")
  lies_in(in_docs "${path}" "${docs}")
  # A folder that the install made may also lie above the prefix, or above the documents'.
  set(above NO)
  if(tag STREQUAL "made ")
    lies_in(above_prefix "${prefix}" "${path}")
    lies_in(above_docs "${docs}" "${path}")
    if(above_prefix OR above_docs)
      set(above YES)
    endif()
  endif()
  if(NOT in_prefix AND NOT in_docs AND NOT above)
    message(FATAL_ERROR "Line ${path_line} of ${RECORD} names ${path}, which lies neither "
      "under the prefix ${prefix} nor in the documents' folder ${docs}, where the install "
      "writes. Nothing was removed.")
  endif()
  grade_report_staged(staged "${destdir}" "${path}")
  # A folder that was there already at the install, as a merged /usr is, resolves as it did then.
  cmake_path(GET staged PARENT_PATH folder)
  if(EXISTS "${folder}")
    file(REAL_PATH "${folder}" resolved)
    if(NOT resolved STREQUAL "${in}")
      message(FATAL_ERROR "${folder}, which holds ${staged}, leads to ${resolved}, and led to "
        "${in} at the install: it has become a link, or the link that it was leads elsewhere "
        "now. Nothing was removed.")
    endif()
  endif()
  if(tag STREQUAL "made ")
    string(APPEND folders "${staged}\n")
  else()
    if(IS_DIRECTORY "${staged}" AND NOT IS_SYMLINK "${staged}")
      message(FATAL_ERROR "Line ${path_line} of ${RECORD} names a folder, which no install "
        "here writes: ${staged}. Nothing was removed.")
    endif()
    math(EXPR files "${files} + 1")
    set(file_${files} "${staged}")
    if(EXISTS "${staged}" OR IS_SYMLINK "${staged}")
      math(EXPR present "${present} + 1")
    endif()
  endif()
endwhile()
# A record that names no file that is there does not describe what lies here: it is not taken to
# say that the uninstall has nothing to do.
if(present EQUAL 0)
  set(where "at its place")
  if(NOT destdir STREQUAL "")
    set(where "under DESTDIR ${destdir}")
  endif()
  message(FATAL_ERROR "None of the ${files} files that ${RECORD} lists is ${where}: they were "
    "removed already, or put elsewhere. Nothing was removed.")
endif()

foreach(i RANGE 1 ${files})
  if(EXISTS "${file_${i}}" OR IS_SYMLINK "${file_${i}}")
    remove_or_stop("${file_${i}}")
  else()
    message(STATUS "Already gone: ${file_${i}}")
  endif()
endforeach()
# A folder that holds another is empty only once that one has gone: each pass removes the folders
# that are empty, until one removes none. A folder that still holds other files, or cannot be
# removed, stays, and the uninstall goes on.
set(removed YES)
while(removed)
  set(removed NO)
  set(left "")
  while(NOT folders STREQUAL "")
    grade_report_take_line(folders folder)
    # One that has become a link is no folder of the install's any more.
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      # The folder's own name is no pattern: a bracket in it stands for itself.
      string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${folder}")
      file(GLOB inside LIST_DIRECTORIES true "${pattern}/*")
      if(inside STREQUAL "")
        remove("${folder}" failed)
        if(failed STREQUAL "")
          set(removed YES)
        else()
          message(STATUS "Keeping ${folder}: ${failed}")
        endif()
      else()
        string(APPEND left "${folder}\n")
      endif()
    endif()
  endwhile()
  set(folders "${left}")
endwhile()
while(NOT folders STREQUAL "")
  grade_report_take_line(folders folder)
  message(STATUS "Keeping ${folder}, which the install made: it holds other files now")
endwhile()
foreach(name IN ITEMS "${RECORD}" "${MANIFEST}")
  if(EXISTS "${name}" OR IS_SYMLINK "${name}")
    remove_or_stop("${name}")
  endif()
endforeach()
