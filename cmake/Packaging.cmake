# What `cmake --install` puts where, and the packages that CPack makes of it. The Windows zip
# unpacks to one folder that holds the program beside its documents; elsewhere, and in a project
# that adds this one, the usual GNU directories hold them. The documents' folder is
# CMAKE_INSTALL_DOCDIR at the top level; it is named here in a parent, whose name
# CMAKE_INSTALL_DOCDIR may take, and in the Debian package, whose documents, the copyright file
# among them, Debian wants in a folder of the package's name.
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
      string(PREPEND folder \"\${CMAKE_INSTALL_PREFIX}/\")
    endif()
    if(CMAKE_HOST_UNIX)
      execute_process(COMMAND sh -c [[umask 022 && mkdir -p -- \"$1\"]] sh
        \"\$ENV{DESTDIR}\${folder}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"Could not make the folder \$ENV{DESTDIR}\${folder}\")
      endif()
    endif()")
endforeach()

install(TARGETS grade-report RUNTIME DESTINATION ${program_dir})
# The Debian package's files, laid out as debhelper, which works only in a Debian source package,
# would lay them out.
if(GRADE_REPORT_DEBIAN_PACKAGE)
  # Stripped as dh_strip strips a program: its symbols and debugging sections, and the compiler's
  # .comment and .note sections, go.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/$<TARGET_FILE_NAME:grade-report>\"
    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Could not strip the program\")
    endif()")
  install(FILES packaging/deb/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME})

  # The manual page, the changelog, and the documents, Debian's copyright file in the licence's
  # place, compressed as dh_compress compresses them: the page, the changelog and each document
  # over 4 KiB but the copyright file. gzip's -n keeps the file's name and time out.
  set(always man/grade-report.1 packaging/deb/changelog)
  set(documents ${always} ${GRADE_REPORT_DOCUMENTS} packaging/deb/copyright)
  list(REMOVE_ITEM documents LICENSE)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(compressed)
  foreach(document IN LISTS documents)
    get_filename_component(name ${document} NAME)
    set(folder ${doc_dir})
    if(name STREQUAL "grade-report.1")
      set(folder ${man_dir})
    endif()
    file(SIZE ${CMAKE_CURRENT_SOURCE_DIR}/${document} size)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
    if(name STREQUAL "copyright" OR (size LESS_EQUAL 4096 AND NOT document IN_LIST always))
      install(FILES ${document} DESTINATION ${folder})
      continue()
    endif()
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/debian/compressed/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${document} ${copy}
      COMMAND ${GZIP_PROGRAM} -9nf ${copy}
      DEPENDS ${document}
      VERBATIM)
    list(APPEND compressed ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${folder})
  endforeach()
  add_custom_target(debian-documents ALL DEPENDS ${compressed})
else()
  if(NOT WIN32)
    install(FILES man/grade-report.1 DESTINATION ${man_dir})
  endif()
  install(FILES ${GRADE_REPORT_DOCUMENTS} DESTINATION ${doc_dir})
endif()

# A parent project has its own packages.
if(NOT grade_report_top_level)
  return()
endif()

# cpack gets every value as it is written here, backslashes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_CONTACT "The grade-report developers <grade-report@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grade report of a fixed group of five students")
# Lines of at most 79 characters, as a Debian package's description wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "grade-report answers its own entry dialogue for five students (student"
  "number, name, and Korean, English and mathematics scores), then prints a"
  "table of their scores, totals, integer averages and letter marks. Its"
  "Korean texts are written in code page 949 (EUC-KR). Every run writes the"
  "same bytes. A failed write is reported on standard error, with exit status 1.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(GRADE_REPORT_DEBIAN_PACKAGE)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
# The Debian package's program is stripped by its installation, as dh_strip strips it.
if(NOT GRADE_REPORT_DEBIAN_PACKAGE)
  set(CPACK_STRIP_FILES ON)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The same bytes whoever builds them, wherever and whenever.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageHooks.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_PROJECT_CONFIG_FILE})
set(CPACK_POST_BUILD_SCRIPTS ${CPACK_PROJECT_CONFIG_FILE})
set(CPACK_GRADE_REPORT_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

# A release's tarball is made with git archive (docs/maintaining.md), from the commit alone. CMake
# adds a package_source target, which would pack the tree as it lies, only where CPack's source
# configuration is in its usual place.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackSourceConfig-unused.cmake)
include(CPack)
