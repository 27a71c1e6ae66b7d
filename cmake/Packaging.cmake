# The packages CPack makes of the installed files: a Debian package and, from the Windows
# cross-build, a zip. Both are the same bytes whoever builds them, wherever and whenever: see
# PackageStart.cmake, PackageFolders.cmake and PackageNormalize.cmake; PackageCheck.cmake fails
# the making of a package that lacks a file installed for it.

# cpack gets every value as it is written here, backslashes and all.
set(CPACK_VERBATIM_VARIABLES ON)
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

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageStart.cmake)
# The same bytes whatever the umask, the file system and the builder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFolders.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageNormalize.cmake
  ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)
set(CPACK_GRADE_REPORT_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

# Release tarballs come from git archive (see the README), which packs a commit and nothing else.
# CPack still adds a package_source target, which packs the tree as it lies, under its own name
# (grade-report-<version>-Source.tar.gz); these patterns keep the build trees, CPack's own folder and
# what .gitignore names out of it. They match from the top of the tree, so that a tree kept under
# a folder such as build/ still packs.
set(CPACK_SOURCE_GENERATOR TGZ)
function(regex_of_path variable path)
  string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" escaped "${path}")
  set(${variable} "^${escaped}/" PARENT_SCOPE)
endfunction()
regex_of_path(source_dir "${PROJECT_SOURCE_DIR}")
regex_of_path(binary_dir "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "${source_dir}\\.git/" "${source_dir}build[^/]*/"
    "${source_dir}\\.cache/" "${source_dir}dist/" "${binary_dir}")
include(CPack)
