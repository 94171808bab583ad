# Run by cpack on each package that it has made, so that the package depends on nothing but its
# contents and its time stamp: not on the umask, the file system's order of files or its sizes of
# folders, nor on who builds it.

# The time stamp that each file in a package gets, where one is set.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(tar_time --mtime=@$ENV{SOURCE_DATE_EPOCH})
  set(zip_time --timestamp $ENV{SOURCE_DATE_EPOCH})
endif()

# Every file and folder readable by all and writable by its owner only, as under umask 022. X keeps
# a program executable.
set(normalized_mode u=rwX,go=rX)

# Installed-Size as dpkg-gencontrol counts it: each file in KiB, rounded up, and 1 for each folder,
# the top one included.
function(installed_size tree result)
  set(size 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${tree}/${entry}")
      math(EXPR size "${size} + 1")
    else()
      file(SIZE "${tree}/${entry}" bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${result} ${size} PARENT_SCOPE)
endfunction()

# dpkg-deb builds the .deb again from what CPack put in it: sorted, owned by root, with ar members
# of mode 0644 and the time stamp of SOURCE_DATE_EPOCH.
function(normalize_deb package)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  installed_size("${tree}" size)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control
         "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND chmod -R ${normalized_mode} "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

# GNU tar writes the .tar.gz again, as reproducible-builds.org recommends: sorted by name, owned
# by root; gzip -n leaves out the name and time of the archive.
function(normalize_tar_gz package)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND tar -xzf "${package}" -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND tar --sort=name --format=gnu --owner=root:0 --group=root:0 --mode=${normalized_mode}
            ${tar_time} -C "${tree}" -cf - "${CPACK_PACKAGE_FILE_NAME}"
    COMMAND gzip -9n
    OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    normalize_deb("${package}")
  elseif(package MATCHES "\\.tar\\.gz$")
    normalize_tar_gz("${package}")
  elseif(package MATCHES "\\.zip$")
    # Sorted by name, with the modes of umask 022, no owner, and the time of SOURCE_DATE_EPOCH in
    # UTC.
    execute_process(COMMAND strip-nondeterminism --type zip ${zip_time} "${package}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
