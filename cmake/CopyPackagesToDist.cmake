# Run by cpack once a package is made: leaves a copy in dist/ of the source tree.
file(COPY ${CPACK_PACKAGE_FILES} DESTINATION "${CPACK_GRADE_REPORT_SOURCE_DIR}/dist")
