# Run by cpack on each package that it has made, so that the package depends on nothing but its
# contents and the time of SOURCE_DATE_EPOCH, which the project's CPack configuration always sets:
# not on the umask, the modes that the build folder's file system keeps, its order of files or its
# sizes of folders, nor on who builds it or when.

set(time $ENV{SOURCE_DATE_EPOCH})

# Unpacked in a folder of the temporary directory's file system, whose modes the build folder's,
# such as exFAT, may not keep.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Folders and programs at 0755, every other file at 0644, and every entry at the package's time.
# A program is a file in a folder named bin inside the tree, or a Windows program.
set(program ( -path "*/bin/*" -o -name "*.exe" ))
function(normalize_tree tree)
  execute_process(COMMAND find . -type d -exec chmod 0755 {} +
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find . -type f ${program} -exec chmod 0755 {} +
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find . -type f ! ${program} -exec chmod 0644 {} +
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND find . ( -type d -o -type f ${program} ) ! -perm 0755 -print
            -o -type f ! ${program} ! -perm 0644 -print
    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE unchanged COMMAND_ERROR_IS_FATAL ANY)
  if(unchanged)
    message(FATAL_ERROR "The file system of ${work} keeps no Unix modes, which the packages "
                        "need: set TMPDIR to a folder on one that does")
  endif()
  execute_process(COMMAND find . -exec touch -h -d @${time} {} +
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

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

# dpkg-deb builds the .deb again from what CPack put in it: sorted, owned by root, its ar members
# of mode 0644 and, like every file in it, of the package's time.
function(normalize_deb package)
  set(tree "${work}/deb")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  installed_size("${tree}" size)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control
         "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  normalize_tree("${tree}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# GNU tar writes the .tar.gz again, as reproducible-builds.org recommends: sorted by name, owned
# by root; gzip -n leaves out the name and time of the archive.
function(normalize_tar_gz package)
  set(tree "${work}/tar")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${tree}")
  normalize_tree("${tree}")
  execute_process(
    COMMAND tar --sort=name --format=gnu --owner=root:0 --group=root:0
            -C "${tree}" -cf - "${CPACK_PACKAGE_FILE_NAME}"
    COMMAND gzip -9n
    OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The zip made again from its files, then sorted by strip-nondeterminism, with no owner and the
# package's time in UTC.
function(normalize_zip package)
  set(tree "${work}/zip")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${tree}")
  normalize_tree("${tree}")
  file(GLOB_RECURSE files RELATIVE "${tree}" "${tree}/*")
  file(REMOVE "${package}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip -- ${files}
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND strip-nondeterminism --type zip --timestamp ${time} "${package}"
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    normalize_deb("${package}")
  elseif(package MATCHES "\\.tar\\.gz$")
    normalize_tar_gz("${package}")
  elseif(package MATCHES "\\.zip$")
    normalize_zip("${package}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
