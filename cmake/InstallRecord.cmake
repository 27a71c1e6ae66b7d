# The record of the installs that the uninstall target undoes: install_record.txt in the top build
# folder, which every install from the build adds to. (CMake's install_manifest.txt will not do:
# each cpack run rewrites it, and an install that stops part way writes none.) Each line is a word
# and an absolute path, the last three as the system resolves them, every link followed. Each is
# written before the install changes what it names: the record says what an install did, up to
# where it stopped.
#
#   prefix P          an install starts, into the prefix P (as named, under DESTDIR)
#   docs D            with its documents in the folder D (as named, under DESTDIR)
#   folder F          it makes the folder F, which was not there
#   writing F         it writes the file F, which was not there
#   wrote SHA256 F    it has written F, whose bytes have that hash
#
# The installs that cpack runs to gather a package's files keep no record (PackageStart.cmake).

# Included by the install's script, which sets no policies of its own; its functions keep these.
cmake_policy(VERSION 3.25)

# Where the install puts FOLDER, relative to the prefix or absolute: under DESTDIR as CMake puts it
# there ('/' for '\', the home folder for '~'), from the folder that the install runs in, without
# '.' or '//'. The system takes '..' after the link before it, and CMake '~user' for that user's
# home, where the record could only take the path's text; and a line of it holds no line end.
function(grade_report_staged variable folder)
  set(here "${CMAKE_CURRENT_SOURCE_DIR}")
  # CMake takes the final '/' off a prefix, and so leaves none of the root folder's.
  set(prefix "${CMAKE_INSTALL_PREFIX}/")
  cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${here}")
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${prefix}")
  string(REPLACE "\\" "/" destdir "$ENV{DESTDIR}")
  string(REGEX REPLACE "^~(/|$)" "$ENV{HOME}/" destdir "${destdir}")
  if(NOT destdir STREQUAL "")
    cmake_path(ABSOLUTE_PATH destdir BASE_DIRECTORY "${here}")
    string(REGEX REPLACE "^[A-Za-z]:/" "/" folder "${folder}")
    set(folder "${destdir}/${folder}")
  endif()
  if(folder MATCHES "\n|(^|/)\\.\\.(/|$)" OR destdir MATCHES "^~")
    message(FATAL_ERROR "The install records what it writes, for the uninstall, and cannot say "
      "where ${folder} lies, with '..', '~user' or a line end in it. Nothing was installed.")
  endif()
  string(REGEX REPLACE "//+" "/" folder "${folder}")
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

# Run by the install first. The record so far goes into a new file of this install's own, moved
# over the old one, so that a link at either name is replaced, not written through, and a record
# that another user's install left is added to all the same. CMake's manifest goes too, for the
# same reasons. Usage: grade_report_start_record(BUILD_FOLDER DOC_DIR)
function(grade_report_start_record build doc_dir)
  if(DEFINED ENV{GRADE_REPORT_PACKAGING})
    return()
  endif()
  grade_report_staged(prefix .)
  grade_report_staged(docs "${doc_dir}")
  set(record "${build}/install_record.txt")
  set(earlier "")
  if(EXISTS "${record}" AND NOT IS_SYMLINK "${record}")
    file(READ "${record}" earlier)
  endif()
  file(REMOVE "${record}.new" "${build}/install_manifest.txt")
  file(WRITE "${record}.new" "${earlier}prefix ${prefix}\ndocs ${docs}\n")
  file(RENAME "${record}.new" "${record}")
  set(grade_report_record "${record}" PARENT_SCOPE)
endfunction()

# Makes FOLDER and each folder above it that is not there, rwxr-xr-x whatever the umask, as the
# packages' are.
function(grade_report_make_folder folder)
  cmake_path(GET folder PARENT_PATH parent)
  if(IS_DIRECTORY "${folder}" OR parent STREQUAL folder)
    return()
  elseif(EXISTS "${folder}")
    message(FATAL_ERROR "${folder} is in the way of a folder that the install makes there.")
  endif()
  grade_report_make_folder("${parent}")
  file(REAL_PATH "${parent}" real)
  cmake_path(GET folder FILENAME name)
  cmake_path(APPEND real "${name}")
  file(APPEND "${grade_report_record}" "folder ${real}\n")
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endfunction()

# Run by the install before it writes the file NAME in FOLDER (relative to the prefix, or
# absolute), with STEP writing, and after it, with STEP wrote.
function(grade_report_record_file step folder name)
  if(NOT DEFINED grade_report_record)
    return()
  endif()
  grade_report_staged(folder "${folder}")
  grade_report_make_folder("${folder}")
  # Not the file's own real path: it may be a link, which the install replaces.
  file(REAL_PATH "${folder}" real)
  cmake_path(APPEND real "${name}")
  if(step STREQUAL "wrote")
    file(SHA256 "${real}" hash)
    file(APPEND "${grade_report_record}" "wrote ${hash} ${real}\n")
  elseif(NOT EXISTS "${real}" AND NOT IS_SYMLINK "${real}")
    file(APPEND "${grade_report_record}" "writing ${real}\n")
  endif()
endfunction()
