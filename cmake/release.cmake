# The release, as the latest entry of debian/changelog gives it: POWER_VERSION, and the man
# page's date POWER_RELEASE_DATE, as YYYY-MM-DD. SOURCE_DATE_EPOCH, where the environment sets
# it, goes before that date, as it does before the entry's time in the archives.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
file(STRINGS ${changelog} heading LIMIT_COUNT 1)
file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT heading MATCHES "^power \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "${changelog}: its latest entry is of no version MAJOR.MINOR.PATCH")
endif()
set(POWER_VERSION ${CMAKE_MATCH_1})

set(months "Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", which is no whole "
                        "number of seconds since 1970: set it to one, or unset it")
  endif()
  string(TIMESTAMP POWER_RELEASE_DATE "%Y-%m-%d" UTC)
elseif(trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) (${months}) ([0-9][0-9][0-9][0-9]) ")
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  string(REPLACE "|" ";" months ${months})
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  string(REGEX REPLACE "^(.)$" "0\\1" month ${month})
  string(REGEX REPLACE "^(.)$" "0\\1" day ${day})
  set(POWER_RELEASE_DATE ${year}-${month}-${day})
else()
  message(FATAL_ERROR "${changelog}: its latest entry ends with no date in Debian's form, as in "
                      "\" -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000\"")
endif()
