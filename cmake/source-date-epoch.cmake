# Stops with a message that names SOURCE_DATE_EPOCH where the environment sets it to anything but
# what reproducible-builds.org defines: a whole number of seconds since 1970-01-01 00:00 UTC.
function(check_source_date_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", which is no whole "
                        "number of seconds since 1970: set it to one, or unset it for the date "
                        "of the release in doc/changelog.in")
  endif()
endfunction()
