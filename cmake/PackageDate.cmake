# Run by cpack before it makes a package. Every time stamp in a package is the source's date:
# SOURCE_DATE_EPOCH where the caller sets it, else the date of the newest entry of the Debian
# changelog, which a release tarball carries as a clone does (git's history it does not). The
# date is read as dpkg-parsechangelog reads it, from the entry's trailer line
# ` -- Name <mail>  Tue, 15 Dec 2026 12:00:00 +0000`, here in CMake itself, as the Windows zip is
# also made on machines without dpkg.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(changelog "${CPACK_GRADE_REPORT_SOURCE_DIR}/packaging/deb/changelog")
  set(to_fix "Fix it, or set SOURCE_DATE_EPOCH to the seconds since 1970 that every time stamp "
    "in the package is to take.")
  if(NOT EXISTS "${changelog}" OR IS_DIRECTORY "${changelog}")
    message(FATAL_ERROR "${changelog} is missing: every time stamp in the package is taken from "
      "the date of its newest entry. " ${to_fix})
  endif()
  # The newest entry is the first; its first line that begins with " --" ends it.
  file(STRINGS "${changelog}" trailer REGEX "^ --" LIMIT_COUNT 1)
  if(trailer STREQUAL "")
    message(FATAL_ERROR "${changelog} has no trailer line (\" -- Name <mail>  Tue, 15 Dec 2026 "
      "12:00:00 +0000\"), whose date every time stamp in the package takes. " ${to_fix})
  endif()
  # The name, the mail, two blanks (dpkg warns of one), an optional day of the week, the date.
  if(NOT trailer MATCHES
      "^ -- .* <.*>  ?(([A-Za-z]+),[ \t]*)?([0-9][0-9]?[ \t]+[A-Za-z]+[ \t]+[0-9][0-9][0-9][0-9][ \t]+[0-9][0-9]?:[0-9][0-9]:[0-9][0-9][ \t]+[-+][0-9][0-9][0-9][0-9])[ \t]*$")
    message(FATAL_ERROR "The newest entry of ${changelog} ends with \"${trailer}\", which is not "
      "\" -- Name <mail>  Tue, 15 Dec 2026 12:00:00 +0000\" (the date as `date -R` writes it). "
      ${to_fix})
  endif()
  string(REGEX MATCH
    "^([0-9]+)[ \t]+([A-Za-z]+)[ \t]+([0-9]+)[ \t]+([0-9]+):([0-9]+):([0-9]+)[ \t]+([-+])([0-9][0-9])([0-9][0-9])$"
    date_parts "${CMAKE_MATCH_3}")
  set(i 0)
  foreach(part day month_name year hour minute second sign offset_hours offset_minutes)
    math(EXPR i "${i} + 1")
    set(${part} "${CMAKE_MATCH_${i}}")
  endforeach()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${month_name}" month)
  if(month LESS 0)
    message(FATAL_ERROR "The newest entry of ${changelog} is dated in \"${month_name}\", which is "
      "not one of Jan to Dec. " ${to_fix})
  endif()
  math(EXPR month "${month} + 1")

  # Days from 1970-01-01 to the date in the proleptic Gregorian calendar, counted in years that
  # start on the 1st of March, so that a leap day is the last day of its year.
  if(month LESS 3)
    math(EXPR y "${year} - 1")
    math(EXPR m "${month} + 9")
  else()
    set(y ${year})
    math(EXPR m "${month} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${m} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  # The time of day is local to the offset: +hhmm is that much ahead of UTC, -hhmm behind it.
  math(EXPR offset "${offset_hours} * 3600 + ${offset_minutes} * 60")
  if(sign STREQUAL "-")
    math(EXPR offset "-${offset}")
  endif()
  math(EXPR epoch "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second} - ${offset}")
  if(epoch LESS 0)
    message(FATAL_ERROR "The newest entry of ${changelog} is dated before 1970, which no time "
      "stamp in a package can take. " ${to_fix})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# A zip's entries carry their times as DOS times, which are local times: the same moment is
# 12:00 in a zip made in UTC and 21:00 in one made in Seoul. They are made in UTC wherever the zip
# is. The C library reads TZ at its first conversion of a time, and again at each call of
# localtime, but not at one of localtime_r, which the zip writer uses; string(TIMESTAMP) without
# UTC calls localtime, so that the new TZ holds even if cpack has converted a time before. It
# also checks that it holds: the package's date must read the same in local time as in UTC.
set(ENV{TZ} UTC0)
string(TIMESTAMP local_time "%Y-%m-%d %H:%M:%S")
string(TIMESTAMP utc_time "%Y-%m-%d %H:%M:%S" UTC)
if(NOT local_time STREQUAL utc_time)
  message(FATAL_ERROR "cpack could not set its own time zone to UTC (the package's date is "
    "${local_time} in its time zone, ${utc_time} in UTC), and a zip's times would be those of the "
    "time zone of whoever made it. Run cpack with TZ=UTC0 in its environment.")
endif()
