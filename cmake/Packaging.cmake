# The packages CPack makes of the installed files: a Debian package and, from the Windows
# cross-build, a zip. Both are reproducible: see PackageDate.cmake, PackageFolders.cmake,
# DebMemberModes.cmake and ZipOrder.cmake.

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
# The same bytes whatever the umask and the file system.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFolders.cmake)
set(CPACK_POST_BUILD_SCRIPTS
  ${CMAKE_CURRENT_LIST_DIR}/DebMemberModes.cmake ${CMAKE_CURRENT_LIST_DIR}/ZipOrder.cmake)
set(CPACK_GRADE_REPORT_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
include(CPack)
# No package_source target, which CMake adds only where CPack's source configuration exists: that
# package would hold every file in the source tree, build folders and all. A release tarball is
# `git archive`, which holds exactly the files that git tracks.
file(REMOVE ${CPACK_SOURCE_OUTPUT_CONFIG_FILE})
