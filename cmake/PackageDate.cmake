# Run by cpack before it makes a package. Every time stamp in a package is the source's date:
# SOURCE_DATE_EPOCH where the caller sets it, else the time of the last commit.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_GRADE_REPORT_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE last_commit OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR last_commit STREQUAL "")
    message(FATAL_ERROR "git could not give the date of the last commit, which every time stamp "
      "in the package takes (${why}). Set SOURCE_DATE_EPOCH to the date to use instead.")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${last_commit})
endif()
