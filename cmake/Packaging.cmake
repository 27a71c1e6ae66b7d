# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package and,
# from the Windows cross-build, a zip. Both are reproducible: see PackageDate.cmake.

option(GRADE_REPORT_DEBIAN_LAYOUT
  "Install the documents as a Debian package holds them: compressed, with a copyright file" OFF)

# A Windows zip unpacks to one folder that holds the program beside its documents.
if(WIN32)
  set(program_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
# Whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS grade-report RUNTIME DESTINATION ${program_dir})

if(GRADE_REPORT_DEBIAN_LAYOUT)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(compressed)
  foreach(document man/grade-report.1 packaging/deb/changelog)
    get_filename_component(name ${document} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/debian/${name})
    # -n keeps the name and time of the file out of the archive.
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${document} ${copy}
      COMMAND ${GZIP_PROGRAM} -9nf ${copy}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${document}
      VERBATIM)
    list(APPEND compressed ${copy}.gz)
  endforeach()
  add_custom_target(debian-documents ALL DEPENDS ${compressed})
  # The copyright file's format is named by the address of its standard, taken from a copyright
  # file that dpkg itself installs in that format.
  file(STRINGS /usr/share/doc/dpkg/copyright copyright_format REGEX "^Format: " LIMIT_COUNT 1)
  if(NOT copyright_format)
    message(FATAL_ERROR "No machine-readable copyright file of dpkg to take its format from")
  endif()
  string(REGEX REPLACE "^Format: *" "" copyright_format "${copyright_format}")
  configure_file(packaging/deb/copyright.in debian/copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/grade-report.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${doc_dir})
else()
  if(NOT WIN32)
    install(FILES man/grade-report.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES README.md LICENSE DESTINATION ${doc_dir})
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The grade-report developers")
set(CPACK_PACKAGE_CONTACT "The grade-report developers <grade-report@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grade report of a fixed group of five students")
# Lines of at most 79 characters, as a Debian package's description wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "grade-report answers its own entry dialogue for five students (student"
  "number, name, and Korean, English and mathematics scores), then prints a"
  "table of their scores, totals, integer averages and letter marks. Its"
  "Korean texts are written in code page 949 (EUC-KR). Every run writes the"
  "same bytes. A failed write is reported on standard error, with exit status 1.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(GRADE_REPORT_DEBIAN_LAYOUT)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageDate.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CopyPackagesToDist.cmake)
set(CPACK_GRADE_REPORT_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
include(CPack)
