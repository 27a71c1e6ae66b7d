# The Debian package's files, for GRADE_REPORT_DEBIAN_PACKAGE (the deb preset). debhelper, which
# would do most of this, works only in a Debian source package.

# Stripped as dh_strip strips a program: its symbols and debugging sections, and the compiler's
# .comment and .note sections, go.
install(TARGETS grade-report RUNTIME DESTINATION ${program_dir})
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/$<TARGET_FILE_NAME:grade-report>\"
  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"Could not strip the program\")
  endif()")
install(FILES packaging/deb/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${PROJECT_NAME})

# The manual page, the changelog, and the documents, Debian's copyright file in the licence's
# place, compressed as dh_compress compresses them: the page, the changelog and each document over
# 4 KiB but the copyright file. gzip's -n keeps the file's name and time out.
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
