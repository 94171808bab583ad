# The date of the release, as its entry in doc/changelog.in gives it. Every file in the packages
# gets this time, so that any copy of the same source, a clone or an unpacked archive, makes the
# same packages; SOURCE_DATE_EPOCH, where the environment sets it, goes before it. Sets
# POWER_RELEASE_TIME, in seconds since 1970 UTC, and POWER_RELEASE_DATE, as YYYY-MM-DD.

include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)
check_source_date_epoch()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
string(CONCAT date_pattern "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) "
                          "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])")
# The trailer line of the latest entry: " -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ".
file(STRINGS doc/changelog.in trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ${date_pattern}$")
  message(FATAL_ERROR "doc/changelog.in: its latest entry ends with no date in Debian's form, "
                      "as in \" -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000\"")
endif()
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
math(EXPR seconds_of_day "(${CMAKE_MATCH_4} * 60 + ${CMAKE_MATCH_5}) * 60 + ${CMAKE_MATCH_6}")
math(EXPR offset "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
if(CMAKE_MATCH_7 STREQUAL "+")
  math(EXPR offset "-${offset}")
endif()
list(FIND months ${month_name} month)
if(month EQUAL -1)
  message(FATAL_ERROR "doc/changelog.in: no month is named ${month_name}")
endif()
math(EXPR month "${month} + 1")

# Days since 1970-01-01 by Howard Hinnant's days_from_civil, in a year that starts in March, so
# that the leap day comes last.
set(march_year ${year})
if(month LESS_EQUAL 2)
  math(EXPR march_year "${year} - 1")
endif()
math(EXPR era "${march_year} / 400")
math(EXPR year_of_era "${march_year} - ${era} * 400")
math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
     "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR POWER_RELEASE_TIME "${days} * 86400 + ${seconds_of_day} + ${offset}")
string(REGEX REPLACE "^(.)$" "0\\1" month ${month})
string(REGEX REPLACE "^(.)$" "0\\1" day ${day})
set(POWER_RELEASE_DATE ${year}-${month}-${day})
