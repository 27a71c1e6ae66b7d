# What `cmake --install` puts where. The Windows zip unpacks to one folder that holds the program
# beside its documents; elsewhere, and in a project that adds this one, the usual GNU directories
# hold them. The documents' folder is CMAKE_INSTALL_DOCDIR at the top level; it is named here in a
# parent, whose name CMAKE_INSTALL_DOCDIR may take, and in the Debian package, whose documents, the
# copyright file among them, Debian wants in a folder of the package's name.
if(WIN32 AND PROJECT_IS_TOP_LEVEL)
  set(program_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  if(PROJECT_IS_TOP_LEVEL AND NOT GRADE_REPORT_DEBIAN_PACKAGE)
    set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  else()
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  endif()
endif()

if(PROJECT_IS_TOP_LEVEL)
  install(CODE "include([==[${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake]==])
    grade_report_start_record([==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${doc_dir}]==])")
endif()
# Installs one file, NAME in FOLDER, by install()'s arguments, then runs CODE on it, where given. A
# top-level install notes it in its record before it writes it, and after.
# Usage: install_one(FOLDER NAME [CODE CODE] install()'s arguments but DESTINATION...)
function(install_one folder name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" CODE "")
  set(note "grade_report_record_file(STEP [==[${folder}]==] [==[${name}]==])")
  string(REPLACE STEP writing before "${note}")
  string(REPLACE STEP wrote after "${note}")
  if(NOT PROJECT_IS_TOP_LEVEL)
    set(before "")
    set(after "")
  endif()
  install(CODE "${before}")
  install(${arg_UNPARSED_ARGUMENTS} DESTINATION ${folder})
  install(CODE "${arg_CODE}\n${after}")
endfunction()

set(program $<TARGET_FILE_NAME:grade-report>)
# The documents that ship with the program, and what the Debian package ships in place of each.
file(STRINGS packaging/documents shipped REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/documents)
if(GRADE_REPORT_DEBIAN_PACKAGE)
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
else()
  install_one(${program_dir} ${program} TARGETS grade-report RUNTIME)
  if(NOT WIN32)
    install_one(${CMAKE_INSTALL_MANDIR}/man1 grade-report.1 FILES man/grade-report.1)
  endif()
  foreach(line IN LISTS shipped)
    string(REGEX REPLACE " .*" "" document "${line}")
    install_one(${doc_dir} ${document} FILES ${document})
  endforeach()
endif()
