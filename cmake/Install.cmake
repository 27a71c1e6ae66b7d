# What `cmake --install` puts where. The Windows zip unpacks to one folder that holds the program
# beside its documents; elsewhere, and in a project that adds this one, the usual GNU directories
# hold them. At the top level the documents' folder is CMAKE_INSTALL_DOCDIR. It is named here in a
# parent, where CMAKE_INSTALL_DOCDIR is named after the first project that asked for it, which may
# be the parent, and in the Debian package, whose documents, the copyright file among them, Debian
# wants in a folder of the package's name.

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
# The folders that an installation makes, rwxr-xr-x as far as the umask lets mkdir make them so
# (a package's are set so whatever the umask: see PackageFolders.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The folders that the rules below install into, beside the documents': the install notes which
# of them, and of the folders above them, it makes, for the uninstall to remove.
set(install_folders ${program_dir})
if(GRADE_REPORT_DEBIAN_PACKAGE)
  list(APPEND install_folders ${CMAKE_INSTALL_MANDIR}/man1
    ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
elseif(NOT WIN32)
  list(APPEND install_folders ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# What the uninstall target undoes: see InstallRecord.cmake. First, before any file is installed.
if(PROJECT_IS_TOP_LEVEL)
  install(CODE "include([==[${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake]==])
    grade_report_start_record([==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${doc_dir}]==]
      [==[${install_folders}]==])")
endif()

install(TARGETS grade-report RUNTIME DESTINATION ${program_dir})

# debhelper's steps (dh_strip, dh_compress, dh_installdocs) work only in a Debian source package;
# what they do to this package's files is done here.
if(GRADE_REPORT_DEBIAN_PACKAGE)
  # Stripped as dh_strip strips a program: its symbols and debugging sections, and the compiler's
  # .comment and .note sections, go.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
    --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/$<TARGET_FILE_NAME:grade-report>\"
    COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES packaging/deb/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${PROJECT_NAME})
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(compressed)
  foreach(document man/grade-report.1 packaging/deb/changelog)
    get_filename_component(name ${document} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/debian/${name})
    # As dh_compress does; -n keeps the name and time of the file out of the archive.
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${document} ${copy}
      COMMAND ${GZIP_PROGRAM} -9nf ${copy}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${document}
      VERBATIM)
    list(APPEND compressed ${copy}.gz)
  endforeach()
  add_custom_target(debian-documents ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/grade-report.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md packaging/deb/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${doc_dir})
else()
  if(NOT WIN32)
    install(FILES man/grade-report.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES README.md LICENSE DESTINATION ${doc_dir})
endif()

# Last, after every file.
if(PROJECT_IS_TOP_LEVEL)
  install(CODE "grade_report_write_record([==[${CMAKE_CURRENT_BINARY_DIR}]==])")
endif()
