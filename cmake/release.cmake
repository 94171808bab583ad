# The release, read once from the latest entry of debian/changelog when configuring, by this file
# alone: the program's version POWER_VERSION, the upstream part of the entry's Debian version; the
# release's time, SOURCE_DATE_EPOCH where the environment sets it, else the entry's; and the man
# page's date POWER_RELEASE_DATE, that time's day in UTC. cpack takes them from CPACK_POWER_*, and
# the package checks from release.json in the build folder. Run as `cmake -P`, with
# -DPOWER_CHANGELOG=FILE, it writes only release.json, in the current folder.
if(NOT POWER_CHANGELOG)
  set(POWER_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
endif()
cmake_path(ABSOLUTE_PATH POWER_CHANGELOG NORMALIZE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${POWER_CHANGELOG})
endif()
file(STRINGS ${POWER_CHANGELOG} heading LIMIT_COUNT 1)
file(STRINGS ${POWER_CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)

# [epoch:]upstream[-revision], where a native package's upstream part may end with Debian's own
# suffixes: a binNMU's +bN, a stable update's +debNuM, an NMU's +nmuN, a backport's ~bpoN+M.
if(NOT heading MATCHES "^power \\(([0-9][A-Za-z0-9.+~:-]*)\\) ")
  message(FATAL_ERROR "${POWER_CHANGELOG}: its latest entry starts \"${heading}\", not with a "
                      "Debian version as in \"power (1.0.0) \"")
endif()
set(POWER_DEBIAN_VERSION ${CMAKE_MATCH_1})
string(REGEX REPLACE "^[0-9]+:" "" upstream ${POWER_DEBIAN_VERSION})
string(REGEX REPLACE "-[^-]*$" "" upstream ${upstream})
set(suffix "(\\+b[0-9]+|\\+deb[0-9]+u[0-9]+|\\+nmu[0-9]+|~bpo[0-9]+\\+[0-9]+)$")
while(upstream MATCHES "${suffix}")
  string(REGEX REPLACE "${suffix}" "" upstream ${upstream})
endwhile()
if(NOT upstream MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "${POWER_CHANGELOG}: its latest entry's version ${POWER_DEBIAN_VERSION} has "
                      "the upstream part ${upstream}, which is no MAJOR.MINOR.PATCH")
endif()
set(POWER_VERSION ${upstream})

# Where the environment sets it, SOURCE_DATE_EPOCH is the release's time, checked below. Until
# then format_time borrows it, and at the end it is put back.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(environment_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(epoch_from_environment TRUE)
endif()
# Formats the time seconds, in seconds since 1970, in UTC, by string(TIMESTAMP), which takes it
# from SOURCE_DATE_EPOCH.
function(format_time variable seconds format)
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP formatted "${format}" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
  set(${variable} "${formatted}" PARENT_SCOPE)
endfunction()

# Debian's date, as in "Sat, 19 Dec 2026 01:00:00 +0200", in seconds since 1970: the days since
# 1970 from those since 0000-03-01 of the proleptic Gregorian calendar, whose years start in March
# so that a leap day comes last. Formatted back, the time must give the same fields, so that no
# 31 Feb or 25 o'clock passes.
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
string(REPLACE ";" "|" date_form "(${weekdays}), ([0-9]?[0-9]) (${months}) ([0-9][0-9][0-9][0-9])")
if(NOT trailer MATCHES "  (${date_form} ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-][0-9]+))$")
  message(FATAL_ERROR "${POWER_CHANGELOG}: its latest entry ends with no date in Debian's form, "
                      "as in \" -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000\"")
endif()
set(date "${CMAKE_MATCH_1}")
list(FIND weekdays ${CMAKE_MATCH_2} weekday)
list(FIND months ${CMAKE_MATCH_4} month)
math(EXPR month "${month} + 1")
set(fields ${weekday} ${CMAKE_MATCH_3} ${month} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6} ${CMAKE_MATCH_7}
           ${CMAKE_MATCH_8})
set(zone ${CMAKE_MATCH_9})
list(TRANSFORM fields REPLACE "^0([0-9])$" "\\1")
list(POP_FRONT fields weekday day month year hour minute second)
math(EXPR march_year "${year} - (14 - ${month}) / 12")
math(EXPR days "${march_year} * 365 + ${march_year} / 4 - ${march_year} / 100 + ${march_year} / 400
                + (153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1 - 719468")
math(EXPR local_time "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}")
format_time(fields_again ${local_time} "%w %d %m %Y %H %M %S")
string(REGEX REPLACE "(^| )0([0-9])" "\\1\\2" fields_again "${fields_again}")
if(NOT "${weekday} ${day} ${month} ${year} ${hour} ${minute} ${second}" STREQUAL fields_again
   OR NOT zone MATCHES "^[+-][01][0-9][0-5][0-9]$")
  message(FATAL_ERROR "${POWER_CHANGELOG}: its latest entry's date \"${date}\" is no time")
endif()
math(EXPR entry_time "${local_time} - (${zone} / 100 * 3600 + ${zone} % 100 * 60)")

# Stops unless seconds, the time of origin, is one that every package can hold: a whole number
# of seconds since 1970, from 1980-01-01, the first time of a zip, to 2106-02-07T06:28:15Z, the
# last of power.exe's 32-bit time stamp. (A zip's years go on to 2107.)
function(check_release_time seconds origin)
  if(NOT seconds MATCHES "^[0-9]+$" OR seconds LESS 315532800 OR seconds GREATER 4294967295)
    message(FATAL_ERROR "${origin} is \"${seconds}\", which no package can hold: the packages' "
                        "times are whole numbers of seconds since 1970 from 315532800 "
                        "(1980-01-01) to 4294967295 (2106-02-07)")
  endif()
endfunction()
if(epoch_from_environment)
  check_release_time("${environment_epoch}" SOURCE_DATE_EPOCH)
  math(EXPR release_time "${environment_epoch}")
else()
  check_release_time(${entry_time} "${POWER_CHANGELOG}: the time of its latest entry")
  set(release_time ${entry_time})
endif()
format_time(POWER_RELEASE_DATE ${release_time} "%Y-%m-%d")
if(epoch_from_environment)
  set(ENV{SOURCE_DATE_EPOCH} "${environment_epoch}")
endif()

# The record. By the changelog's hash, cpack knows a changelog that the build has not read.
set(CPACK_POWER_RELEASE_TIME ${release_time})
set(CPACK_POWER_CHANGELOG ${POWER_CHANGELOG})
file(SHA256 ${POWER_CHANGELOG} CPACK_POWER_CHANGELOG_SHA256)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release.json CONTENT [[{
  "version": "${POWER_VERSION}",
  "debian_version": "${POWER_DEBIAN_VERSION}",
  "time": ${release_time},
  "date": "${POWER_RELEASE_DATE}"
}
]])
