# What `cmake --install` puts where. The Windows zip unpacks to one folder that holds the program
# beside its documents; elsewhere, and in a project that adds this one, the usual GNU directories
# hold them. The documents' folder is CMAKE_INSTALL_DOCDIR at the top level; it is named here in a
# parent, whose name CMAKE_INSTALL_DOCDIR may take, and in the Debian package, whose documents, the
# copyright file among them, Debian wants in a folder of the package's name.
if(WIN32 AND grade_report_top_level)
  set(program_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  if(grade_report_top_level AND NOT GRADE_REPORT_DEBIAN_PACKAGE)
    set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  else()
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  endif()
endif()
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
include(${CMAKE_CURRENT_LIST_DIR}/Documents.cmake)

# CMake lists the files that it installed in install_manifest.txt, one a line, and splits a path
# there at a ';' or a line end: the README's removal over that list would then take away a path
# that the install never wrote. The folders are known now, the prefix only when the install runs,
# which stops before it writes anything.
if("${program_dir}${doc_dir}${man_dir}" MATCHES "[;\n]")
  message(FATAL_ERROR "A folder to install in holds a ';' or a line end, which CMake's list of "
    "the files it installs cannot hold: CMAKE_INSTALL_BINDIR is '${CMAKE_INSTALL_BINDIR}', "
    "CMAKE_INSTALL_DOCDIR '${CMAKE_INSTALL_DOCDIR}', CMAKE_INSTALL_MANDIR '${CMAKE_INSTALL_MANDIR}'.")
endif()
install(CODE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "[;\n]")
    message(FATAL_ERROR "The prefix '${CMAKE_INSTALL_PREFIX}' holds a ';' or a line end, which "
      "CMake's list of the files it installs cannot hold: nothing was installed.")
  endif()]])

# install() sets each file's mode whatever the umask, but makes folders as mkdir does, with the
# umask taken away: under root's umask 027 others could not read what is installed. The folders
# that are not there yet are made first, rwxr-xr-x, as the packages' are; those that are there
# keep their modes.
set(folders ${program_dir} ${doc_dir})
if(NOT WIN32)
  list(APPEND folders ${man_dir})
endif()
if(GRADE_REPORT_DEBIAN_PACKAGE)
  list(APPEND folders ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
endif()
foreach(folder IN LISTS folders)
  install(CODE "
    set(folder [==[${folder}]==])
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    if(CMAKE_HOST_UNIX)
      execute_process(COMMAND sh -c [[umask 022 && mkdir -p -- \"$1\"]] sh
        \"\$ENV{DESTDIR}\${folder}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"Could not make the folder \$ENV{DESTDIR}\${folder}\")
      endif()
    endif()")
endforeach()

if(GRADE_REPORT_DEBIAN_PACKAGE)
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
else()
  install(TARGETS grade-report RUNTIME DESTINATION ${program_dir})
  if(NOT WIN32)
    install(FILES man/grade-report.1 DESTINATION ${man_dir})
  endif()
  install(FILES ${GRADE_REPORT_DOCUMENTS} DESTINATION ${doc_dir})
endif()
