# The release, read once from the latest entry of debian/changelog when configuring, by this file
# alone: the program's version POWER_VERSION, the MAJOR.MINOR.PATCH release that the entry's Debian
# version carries; the release's time, SOURCE_DATE_EPOCH where the environment sets it, else the
# entry's; and the man page's date POWER_RELEASE_DATE, that time's day in UTC. cpack takes them
# from CPACK_POWER_*, and the package checks from release.json in the build folder. Run as
# `cmake -P`, with -DPOWER_CHANGELOG=FILE, it writes only release.json, in the current folder.
if(CMAKE_SCRIPT_MODE_FILE)
  # The project's policies: IN_LIST, and quoted arguments that are never variables' names.
  cmake_policy(VERSION 3.25)
endif()
if(NOT POWER_CHANGELOG)
  set(POWER_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
endif()
cmake_path(ABSOLUTE_PATH POWER_CHANGELOG NORMALIZE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${POWER_CHANGELOG})
endif()
# The reading's own variables stay in this block; only the release's come out of it.
block(PROPAGATE POWER_VERSION POWER_DEBIAN_VERSION POWER_RELEASE_DATE CPACK_POWER_RELEASE_TIME
                CPACK_POWER_CHANGELOG CPACK_POWER_CHANGELOG_SHA256)
file(READ ${POWER_CHANGELOG} changelog)

set(heading_example "power (1.0.0) unstable; urgency=medium")
set(change_example "  * What the release changes.")
set(trailer_example " -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000")
set(entry_example "${heading_example}\n\n${change_example}\n\n${trailer_example}")
# Stops configuring at line number of the changelog, for the reason that the arguments after
# example make up, then shows example: lines of the right form, which message() prints as they
# are, since they are indented, where it reflows the reason.
function(refuse number example)
  math(EXPR last "${ARGC} - 1")
  foreach(argument RANGE 2 ${last})
    string(APPEND reason "${ARGV${argument}}")
  endforeach()
  string(REPLACE "\n" "\n  " example "${example}")
  message(FATAL_ERROR "${POWER_CHANGELOG}:${number}: ${reason}\n  ${example}\n")
endfunction()

# Moves what the text in variable text holds before the first separator, a character, into
# variable first, leaving in text what follows that separator, or nothing.
function(take_until separator first text)
  string(FIND "${${text}}" "${separator}" position)
  if(position EQUAL -1)
    set(${first} "${${text}}" PARENT_SCOPE)
    set(${text} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${${text}}" 0 ${position} before)
    math(EXPR position "${position} + 1")
    string(SUBSTRING "${${text}}" ${position} -1 after)
    set(${first} "${before}" PARENT_SCOPE)
    set(${text} "${after}" PARENT_SCOPE)
  endif()
endfunction()

# Perl's \s, \S and \w, as dpkg's regular expressions match them in a line, and the lines of
# Dpkg::Changelog::Debian: an entry's heading; the comments that it skips; and, in lower case,
# those after which it reads no further, Emacs' and Vim's settings and the start of an older
# changelog's format ($ancient_delimiter_re).
string(ASCII 11 12 vertical_tab_and_form_feed)
set(blanks " \t\r${vertical_tab_and_form_feed}")
set(blank "[${blanks}]")
set(nonblank "[^${blanks}]")
set(word "[A-Za-z0-9_]")
set(name_char "[-+0-9A-Za-z.]")
set(heading_form
    "^(${word}${name_char}*) \\(([^() \t]+)\\)((${blank}+${name_char}+)+);(.*)$")
set(comment_form "^\\$${word}+:.*\\$|^# |^/\\*.*\\*/")
set(lower_word "[a-z0-9_]+")
set(two_digits "[0-9][0-9]?")
set(four_digits "[0-9][0-9][0-9][0-9]")
set(weekday_month_day "^${lower_word}${blank}+${lower_word}${blank}+${two_digits}")
set(clock "${two_digits}:${two_digits}:${two_digits}")
set(author "${blank}+.*${blank}+[<(].*[)>]")
set(package_and_version "[-+0-9a-z._]+")
string(JOIN "|" end_form
  "^(;;${blank}*)?local variables:"
  "^vim:"
  "${weekday_month_day} ${clock}${blank}+[a-z0-9_${blanks}]*${four_digits}${author}"
  "${weekday_month_day},?${blank}*${four_digits}${author}"
  "^[a-z0-9_][-+0-9a-z.]* \\([^() \t]+\\)"
  "^${package_and_version}[- ]${nonblank}+ debian ${nonblank}+"
  "^changes from version .* to .*:"
  "^changes for ${package_and_version}-${package_and_version}:?${blank}*$"
  "^old changelog:${blank}*$"
  "^([0-9]+:)?[a-z0-9_][a-z0-9_.+~-]*:?${blank}*$")

# The changelog as dpkg-parsechangelog reads it, line by line, in the states of
# Dpkg::Changelog::Debian: the latest entry's heading, its changes, its trailer, then only empty
# lines and comments up to the next entry's heading or the end. What dpkg warns about or fails on
# there stops configuring.
set(expected heading)
set(number 0)
set(rest "${changelog}")
while(NOT rest STREQUAL "")
  take_until("\n" line rest)
  math(EXPR number "${number} + 1")
  string(TOLOWER "${line}" lower_line)
  if(line MATCHES "${heading_form}")
    if(expected STREQUAL "heading")
      set(heading "${line}")
      set(heading_number ${number})
      set(package "${CMAKE_MATCH_1}")
      set(POWER_DEBIAN_VERSION "${CMAKE_MATCH_2}")
      set(options "${CMAKE_MATCH_5}")
      set(expected changes)
    elseif(expected STREQUAL "next")
      break()
    else()
      set(ending "the next entry's heading")
      break()
    endif()
  elseif(line MATCHES "${comment_form}")
  elseif(expected STREQUAL "heading")
    refuse(${number} "${entry_example}" "the changelog starts with the heading of its latest "
           "entry, after comments alone: the package, its version in parentheses, its "
           "distribution, a semicolon and its urgency, as in")
  elseif(expected STREQUAL "next")
    if(lower_line MATCHES "${end_form}")
      break()
    elseif(NOT line MATCHES "^${blank}*$")
      refuse(${number} "${trailer_example}\n\n${heading_example}" "only empty lines come "
             "between the latest entry's trailer, at line ${trailer_number}, and the next "
             "entry's heading, as in")
    endif()
  elseif(line MATCHES "^${nonblank}")
    if(lower_line MATCHES "${end_form}")
      set(ending "this line, after which dpkg reads no further")
      break()
    endif()
    refuse(${number} "${change_example}" "only an entry's heading starts in the first column: "
           "the latest entry's changes are indented by two spaces, as in")
  elseif(line MATCHES "^ --")
    if(expected STREQUAL "changes")
      refuse(${number} "${entry_example}" "the latest entry has no changes before its trailer: "
             "they come between its heading and its trailer, indented by two spaces, as in")
    endif()
    set(trailer "${line}")
    set(trailer_number ${number})
    set(expected next)
  elseif(line MATCHES "^${blank}${blank}+${nonblank}")
    if(line MATCHES "^${blank}+(-- .*)" AND NOT indented_trailer)
      set(indented_trailer " ${CMAKE_MATCH_1}")
      set(indented_trailer_number ${number})
    endif()
    set(expected more)
  elseif(NOT line MATCHES "^${blank}*$")
    refuse(${number} "${change_example}" "the latest entry's changes are indented by two spaces "
           "or more, not by one, as in")
  endif()
endwhile()
if(expected STREQUAL "heading")
  refuse(1 "${entry_example}" "the changelog holds no entry: it starts with the heading of its "
         "latest entry, as in")
elseif(NOT expected STREQUAL "next")
  if(indented_trailer)
    refuse(${indented_trailer_number} "${indented_trailer}" "the latest entry's trailer is "
           "indented: it starts with one space, as in")
  endif()
  if(NOT ending)
    set(ending "the end of the changelog")
  endif()
  refuse(${number} "${entry_example}" "the latest entry, from line ${heading_number}, has no "
         "trailer of its own before ${ending}: after its changes and an empty line, it ends with "
         "its trailer, as in")
endif()

# The heading's package, and its options as dpkg reads them: key=value pairs separated by commas,
# with an urgency that lintian takes, since to lintian a .changes file without one is an error.
if(NOT package STREQUAL "power")
  string(REGEX REPLACE "^${word}${name_char}*" "power" heading "${heading}")
  refuse(${heading_number} "${heading}" "the latest entry is of the package ${package}, where "
         "debian/control names the package power, as in")
endif()
string(REGEX REPLACE "^${blank}+|[${blanks},]+$" "" options "${options}")
set(keys "")
while(NOT options STREQUAL "")
  take_until("," option options)
  string(REGEX REPLACE "^${blank}+|${blank}+$" "" option "${option}")
  if(NOT option MATCHES "^([-0-9A-Za-z]+)=${blank}*(.*${nonblank})$")
    refuse(${heading_number} "${heading_example}" "the latest entry's heading has the option\n"
           "  ${option}\nwhich is no key=value: its options are key=value pairs separated by "
           "commas, as in")
  endif()
  set(key "${CMAKE_MATCH_1}")
  set(value "${CMAKE_MATCH_2}")
  string(TOLOWER "${key}" lower_key)
  string(TOLOWER "${value}" lower_value)
  if(lower_key IN_LIST keys)
    refuse(${heading_number} "${heading_example}" "the latest entry's heading has the key "
           "${key} a second time, where each key comes once, as in")
  elseif(lower_key STREQUAL "urgency" AND
         NOT lower_value MATCHES "^(low|medium|high|emergency|critical)(${blank}+.*)?$")
    refuse(${heading_number} "${heading_example}" "the latest entry's heading has the urgency\n"
           "  ${value}\nnone of low, medium, high, emergency and critical, which lintian takes, "
           "as in")
  elseif(lower_key STREQUAL "binary-only" AND NOT value STREQUAL "yes")
    refuse(${heading_number} "${heading_example}" "the latest entry's heading sets binary-only "
           "to\n  ${value}\nwhere dpkg takes only binary-only=yes, as in")
  elseif(NOT lower_key MATCHES "^(urgency|binary-only|x[bcs]+-.*)$")
    refuse(${heading_number} "${heading_example}" "the latest entry's heading has the key "
           "${key}, none of urgency, binary-only and the keys starting XB-, XC- or XS- that dpkg "
           "knows, as in")
  endif()
  list(APPEND keys ${lower_key})
endwhile()
if(NOT "urgency" IN_LIST keys)
  refuse(${heading_number} "${heading_example}" "the latest entry's heading has no urgency, as in")
endif()

# The program's version is the release that the Debian version carries: after an epoch, before a
# Debian revision and the suffixes of Debian's and Ubuntu's updates. Each part goes into a 16-bit
# field of power.exe's version, and has no leading zero, so that no two releases look the same.
string(JOIN "\n" version_forms
  "1.0.0          MAJOR.MINOR.PATCH, each from 0 to 65535, with no leading zero"
  "1:1.0.0        with an epoch"
  "1.0.0-1        with a Debian revision"
  "1.0.0+b1       Debian's rebuild: dch --bin-nmu"
  "1.0.0+nmu1     a non-maintainer's upload: dch --nmu"
  "1.0.0+deb13u1  a stable update: dch --stable"
  "1.0.0~bpo13+1  a backport: dch --bpo"
  "1.0.0ubuntu1   Ubuntu's change: dch --vendor=Ubuntu -i"
  "1.0.0build1    Ubuntu's rebuild: dch --vendor=Ubuntu --rebuild"
  "1:1.0.0+deb13u1~bpo12+1+b2  any of these together")
string(JOIN "|" update_suffix "\\+b[0-9]+" "\\+nmu[0-9]+" "\\+deb[0-9]+u[0-9]+"
            "~bpo[0-9]+\\+[0-9]+" "ubuntu[0-9]+(\\.[0-9]+)*" "build[0-9]+")
if(NOT POWER_DEBIAN_VERSION MATCHES
   "^([0-9]+:)?([0-9]+)\\.([0-9]+)\\.([0-9]+)(${update_suffix})*(-[A-Za-z0-9.+~]+)?$")
  refuse(${heading_number} "${version_forms}" "the latest entry's version "
         "${POWER_DEBIAN_VERSION} is in none of the forms that the program's version is read "
         "from:")
endif()
set(version_parts major minor patch)
set(version_values ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
list(JOIN version_values . POWER_VERSION)
foreach(part value IN ZIP_LISTS version_parts version_values)
  if(value MATCHES "^0.")
    set(fault "has a leading zero")
  elseif(value GREATER 65535)
    set(fault "is above 65535, the largest that power.exe's 16-bit version fields hold")
  else()
    continue()
  endif()
  refuse(${heading_number} "${version_forms}" "the ${part} part ${value} of the latest entry's "
         "version ${POWER_DEBIAN_VERSION} ${fault}; the forms that the program's version is read "
         "from are:")
endforeach()

# The days from 1970-01-01 to the date year-month-day of the proleptic Gregorian calendar, from
# those since 0000-03-01 in years that start in March, so that a leap day comes last; month 13 is
# January of the next year.
function(days_since_1970 variable year month day)
  math(EXPR march_year "${year} - (14 - ${month}) / 12")
  math(EXPR days "${march_year} * 365 + ${march_year} / 4 - ${march_year} / 100
                  + ${march_year} / 400 + (153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 719469")
  set(${variable} ${days} PARENT_SCOPE)
endfunction()

# The trailer as dpkg reads it, " -- name <address>  date", the date as `date -R` writes it with
# the weekday that lintian requires; field by field, so that a refusal names the field.
if(NOT trailer MATCHES "^ -- (.*) <(.*)>(${blank}*)(.*)$")
  refuse(${trailer_number} "${trailer_example}" "the latest entry's trailer is not in Debian's "
         "form: after its two dashes come the name, the address in <>, two spaces and the date, "
         "as in")
endif()
set(name_and_address "${CMAKE_MATCH_1} <${CMAKE_MATCH_2}>")
set(separator "${CMAKE_MATCH_3}")
string(REGEX REPLACE "${blank}+$" "" date "${CMAKE_MATCH_4}")
# A field that ends the date fails as the next one, which is missing.
set(field_end "(${blank}+|$)")
set(weekday_form "(${word}+),${blank}*")
set(weekday_place "the date starts with its weekday, Mon to Sun, and a comma")
set(day_form "([0-9][0-9]?)${field_end}")
set(day_place "the date has its day, 1 to 31")
set(month_form "(${word}+)${field_end}")
set(month_place "the date has its month, Jan to Dec")
set(year_form "([0-9][0-9][0-9][0-9])${field_end}")
set(year_place "the date has its year, of four digits")
set(time_form "([0-9][0-9]?):([0-9][0-9]):([0-9][0-9])${field_end}")
set(time_place "the date has its time, hh:mm:ss")
set(zone_form "(([-+])([0-9][0-9])([0-9][0-9]))")
set(zone_place "the date has its zone, +hhmm or -hhmm")
set(end_form "()$")
set(end_place "the line ends, after the date's zone")
set(rest "${date}")
foreach(field weekday day month year time zone end)
  if(NOT rest MATCHES "^${${field}_form}")
    string(REGEX MATCH "${nonblank}+" found "${rest}")
    refuse(${trailer_number} "${trailer_example}" "the latest entry's trailer has '${found}' "
           "where ${${field}_place}, as in")
  endif()
  set(${field} "${CMAKE_MATCH_1}")
  if(field STREQUAL "time")
    set(time_fields ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  elseif(field STREQUAL "zone")
    set(zone_fields ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  endif()
  string(LENGTH "${CMAKE_MATCH_0}" length)
  string(SUBSTRING "${rest}" ${length} -1 rest)
endforeach()
if(NOT separator STREQUAL "  ")
  refuse(${trailer_number} " -- ${name_and_address}  ${date}" "the latest entry's trailer needs "
         "exactly two spaces between the address and the date, as in")
endif()

# Each field within its range. dpkg's own reading, by strptime, takes a 31 Feb or a day 0 as
# another day, and any zone's digits as hours and minutes: those are refused here.
set(months jan feb mar apr may jun jul aug sep oct nov dec)
string(TOLOWER "${month}" lower_month)
list(FIND months "${lower_month}" month_number)
if(month_number EQUAL -1)
  refuse(${trailer_number} "${trailer_example}" "the month ${month} in the latest entry's "
         "trailer is none of Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov and Dec, as in")
endif()
math(EXPR month_number "${month_number} + 1")
math(EXPR next_month "${month_number} + 1")
days_since_1970(first_of_month ${year} ${month_number} 1)
days_since_1970(first_of_next_month ${year} ${next_month} 1)
math(EXPR month_days "${first_of_next_month} - ${first_of_month}")
list(POP_FRONT time_fields hour minute second)
list(POP_FRONT zone_fields zone_sign zone_hour zone_minute)
foreach(range IN ITEMS
        "year;${year};1900;9999;, the years that dpkg reads"
        "day;${day};1;${month_days};, the days of ${month} ${year}"
        "hour;${hour};0;23;" "minute;${minute};0;59;" "second;${second};0;59;"
        "zone's hour;${zone_hour};0;14;" "zone's minute;${zone_minute};0;59;")
  list(POP_FRONT range field value lowest highest which)
  if(value LESS lowest OR value GREATER highest)
    refuse(${trailer_number} "${trailer_example}" "the ${field} ${value} in the latest entry's "
           "trailer is not from ${lowest} to ${highest}${which}, as in")
  endif()
endforeach()
math(EXPR days "${first_of_month} + ${day} - 1")
math(EXPR entry_time "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}
                      - ${zone_sign}(${zone_hour} * 3600 + ${zone_minute} * 60)")
# dpkg takes any weekday's name, whatever the date; lintian warns of one that is not the date's.
set(weekdays Thu Fri Sat Sun Mon Tue Wed)
math(EXPR weekday_number "(${days} % 7 + 7) % 7")
list(GET weekdays ${weekday_number} date_weekday)
if(NOT weekday STREQUAL date_weekday)
  string(REGEX REPLACE "^${word}+" "${date_weekday}" date "${date}")
  refuse(${trailer_number} " -- ${name_and_address}  ${date}" "the weekday ${weekday} in the "
         "latest entry's trailer is not that of ${day} ${month} ${year}, a ${date_weekday}, as in")
endif()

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

# Stops unless seconds, the time of origin, is one that every package can hold: a whole number
# of seconds since 1970, from 1980-01-01, the first time of a zip, to 2106-02-07T06:28:15Z, the
# last of power.exe's 32-bit time stamp. (A zip's years go on to 2107.) example is of the right
# form.
function(check_release_time seconds origin example)
  if(NOT seconds MATCHES "^[0-9]+$" OR seconds LESS 315532800 OR seconds GREATER 4294967295)
    message(FATAL_ERROR "${origin} is \"${seconds}\", which no package can hold: the packages' "
                        "times are whole numbers of seconds since 1970 from 315532800 "
                        "(1980-01-01) to 4294967295 (2106-02-07), as in\n  ${example}\n")
  endif()
endfunction()
if(epoch_from_environment)
  check_release_time("${environment_epoch}" SOURCE_DATE_EPOCH "SOURCE_DATE_EPOCH=1797595200")
  math(EXPR release_time "${environment_epoch}")
else()
  check_release_time(${entry_time}
                     "${POWER_CHANGELOG}:${trailer_number}: the time of its latest entry"
                     "${trailer_example}")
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
endblock()
