# The documents that ship with the program, as packaging/documents names them, read here alone:
# by the install and both packages, which include this file and take GRADE_REPORT_DOCUMENTS, and
# by the scripts' checks, which run it (cmake -P cmake/Documents.cmake) and read one name a line.
# Blanks around a name, and a CR LF line end, are no part of it; a line that names no file of the
# source fails, naming it, rather than leave a document out of one package alone.
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(list "${source}/packaging/documents")
# file(STRINGS) gives a CMake list, in which a ';' would cut a line in two.
file(READ "${list}" text)
if(text MATCHES ";")
  message(FATAL_ERROR "packaging/documents holds a ';', which no name of a document may hold.")
endif()
file(STRINGS "${list}" lines)
set(GRADE_REPORT_DOCUMENTS)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9._+-]+(/[A-Za-z0-9._+-]+)*$" OR name MATCHES "(^|/)\\.\\.?(/|$)"
     OR IS_DIRECTORY "${source}/${name}" OR NOT EXISTS "${source}/${name}")
    message(FATAL_ERROR "packaging/documents names '${name}', which is no file of the source "
      "named from its top: the list takes one such name a line.")
  endif()
  list(APPEND GRADE_REPORT_DOCUMENTS "${name}")
endforeach()
# The README says that these two ship with the program; the licence asks for its notice in every
# copy. list(FIND), as IN_LIST needs a policy that a script run by cmake -P has not set.
foreach(promised IN ITEMS README.md LICENSE)
  list(FIND GRADE_REPORT_DOCUMENTS "${promised}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "packaging/documents does not name ${promised}, which ships with the "
      "program wherever it is installed or packed.")
  endif()
endforeach()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(JOIN "\n" names ${GRADE_REPORT_DOCUMENTS})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${names}")
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
endif()
