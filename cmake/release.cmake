# The release, as configuring reads it, cpack again, and `cmake -DPOWER_CHANGELOG=FILE
# -DPOWER_VERSION=X.Y.Z -P cmake/release.cmake` into release.json in the current folder: its
# POWER_RELEASE, which the man page, power.exe's texts and the archives show, and the man page's
# date POWER_RELEASE_DATE, that of the release's time in UTC.
get_property(role GLOBAL PROPERTY CMAKE_ROLE)
if(role STREQUAL "SCRIPT")
  # The project's policies, such as quoted arguments that are never variables' names.
  cmake_policy(VERSION 3.25)
endif()

# Sets, in the caller, power_debian_version, the latest version of the changelog as
# dpkg-parsechangelog reads it, which must carry the program's version `version`; power_release,
# that without its epoch, or `version` without dpkg-parsechangelog; and power_release_time,
# SOURCE_DATE_EPOCH where it is set, else the latest entry's, or else empty, and
# power_release_origin, which.
# Stops where dpkg warns or fails, or where the release or its time cannot be the packages'.
function(read_release changelog version)
  set(part "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)")
  if(NOT version MATCHES "^${part}\\.${part}\\.${part}$" OR CMAKE_MATCH_1 GREATER 65535
     OR CMAKE_MATCH_2 GREATER 65535 OR CMAKE_MATCH_3 GREATER 65535)
    message(FATAL_ERROR "The program's version ${version}, of project() in CMakeLists.txt, is not "
                        "MAJOR.MINOR.PATCH, each part from 0 to 65535 with no leading zero, as "
                        "power.exe's 16-bit version fields hold it")
  endif()
  set(release ${version})
  set(debian_version "")
  set(time "")
  set(origin "")
  # On PATH, as a shell finds it, and not in CMake's own folders besides.
  find_program(POWER_DPKG_PARSECHANGELOG dpkg-parsechangelog NO_CMAKE_SYSTEM_PATH)
  if(POWER_DPKG_PARSECHANGELOG)
    execute_process(COMMAND ${POWER_DPKG_PARSECHANGELOG} -l ${changelog}
                    RESULT_VARIABLE status OUTPUT_VARIABLE fields ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "dpkg-parsechangelog does not take ${changelog} as it is:\n${warnings}")
    endif()
    string(REGEX MATCH "\nVersion: ([^\n]*).*\nTimestamp: ([^\n]*)" field "\n${fields}")
    set(debian_version "${CMAKE_MATCH_1}")
    set(time "${CMAKE_MATCH_2}")
    set(origin "the time of the latest entry of ${changelog}")
    string(REGEX REPLACE "^[0-9]+:" "" release "${debian_version}")
    string(REPLACE "." "\\." version_pattern "${version}")
    if(release MATCHES "-")
      message(FATAL_ERROR "${changelog}: the latest version, ${debian_version}, has a Debian "
                          "revision, after its last -, and the versions of a native package, as "
                          "debian/source/format makes this one, have none: dpkg-source refuses it. "
                          "The release is the version alone, such as ${version}")
    elseif(NOT release MATCHES "^${version_pattern}([^0-9.]|$)")
      message(FATAL_ERROR "${changelog}: the latest version, ${debian_version}, does not carry "
                          "the program's version ${version}, of project() in CMakeLists.txt: "
                          "after any epoch, it starts with it, as ${version}, ${version}~rc1, "
                          "${version}+deb13u1 or ${version}ubuntu1~ppa1 do. Give project() the "
                          "release's version, or the changelog an entry of project()'s")
    endif()
  endif()
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(time "$ENV{SOURCE_DATE_EPOCH}")
    set(origin SOURCE_DATE_EPOCH)
  endif()
  if(origin)
    if(NOT time MATCHES "^[0-9]+$" OR time LESS 315532800 OR time GREATER 4294967295)
      message(FATAL_ERROR "${origin} is \"${time}\", which no package can hold: the packages' "
                          "times are whole numbers of seconds since 1970 from 315532800 "
                          "(1980-01-01, a zip's first) to 4294967295 (2106-02-07, the last of "
                          "power.exe's 32-bit time stamp), as in\n  SOURCE_DATE_EPOCH=1797595200\n")
    endif()
    math(EXPR time "${time}")
  endif()
  set(power_release "${release}" PARENT_SCOPE)
  set(power_debian_version "${debian_version}" PARENT_SCOPE)
  set(power_release_time "${time}" PARENT_SCOPE)
  set(power_release_origin "${origin}" PARENT_SCOPE)
endfunction()

# Sets variable to the day of seconds since 1970 in UTC, YYYY-MM-DD, from the days since 0000-03-01
# in years that start in March (Howard Hinnant's civil_from_days): string(TIMESTAMP) reads
# SOURCE_DATE_EPOCH into a time_t, whose 32 bits on i386 hold no time after 2038 and end CMake.
function(utc_day variable seconds)
  math(EXPR days "${seconds} / 86400 + 719468")
  math(EXPR day_of_era "${days} % 146097")
  math(EXPR year_of_era "(${day_of_era} - ${day_of_era} / 1460 + ${day_of_era} / 36524
                          - ${day_of_era} / 146096) / 365")
  math(EXPR day_of_year "${day_of_era} - 365 * ${year_of_era} - ${year_of_era} / 4
                         + ${year_of_era} / 100")
  math(EXPR month_from_march "(5 * ${day_of_year} + 2) / 153")
  # January and February end the year that started in March. The hundreds give the month and day
  # a leading zero, and go.
  math(EXPR year "${days} / 146097 * 400 + ${year_of_era} + (${month_from_march} + 2) / 12")
  math(EXPR month "(${month_from_march} + 2) % 12 + 101")
  math(EXPR day "${day_of_year} - (153 * ${month_from_march} + 2) / 5 + 101")
  string(SUBSTRING ${month} 1 2 month)
  string(SUBSTRING ${day} 1 2 day)
  set(${variable} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()

# cpack takes the functions alone.
if(role STREQUAL "CPACK")
  return()
elseif(role STREQUAL "SCRIPT")
  set(PROJECT_VERSION ${POWER_VERSION})
else()
  set(POWER_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${POWER_CHANGELOG})
endif()
read_release(${POWER_CHANGELOG} ${PROJECT_VERSION})
set(POWER_RELEASE ${power_release})
if(NOT POWER_DPKG_PARSECHANGELOG)
  message(STATUS "dpkg-parsechangelog not found (Debian: dpkg-dev): the release is the program's "
                 "version ${PROJECT_VERSION}, of SOURCE_DATE_EPOCH or else the time of "
                 "configuring, and cpack makes no package")
endif()
if(power_release_time STREQUAL "")
  string(TIMESTAMP power_release_time "%s" UTC)
endif()
utc_day(POWER_RELEASE_DATE ${power_release_time})

# For cpack, which reads the release again, and the package checks.
set(CPACK_POWER_CHANGELOG ${POWER_CHANGELOG})
set(CPACK_POWER_VERSION ${PROJECT_VERSION})
set(CPACK_POWER_DEBIAN_VERSION "${power_debian_version}")
set(CPACK_POWER_RELEASE_TIME "${power_release_time}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release.json CONTENT [[{
  "version": "${PROJECT_VERSION}",
  "release": "${POWER_RELEASE}",
  "debian_version": "${power_debian_version}",
  "time": ${power_release_time},
  "date": "${POWER_RELEASE_DATE}"
}
]])
