# The packages that CPack makes from the install rules: a .deb and a .tar.gz on Linux, a .zip on
# Windows, in build/packages with the package presets. Name and version come from project(), the
# maintainer from CPACK_PACKAGE_CONTACT.
set(CPACK_PACKAGE_VENDOR "${POWER_VENDOR}")
# Debian shows each line of it as it stands.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "power asks for a base a and an exponent n, echoes them, prints a to the\n"
    "power n and the sum a^n + a^(n+1), then waits for a key so that a console\n"
    "window stays open. All arithmetic is on 32-bit signed integers and wraps\n"
    "modulo 2^32.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# The component power, which holds every file: its install leaves the record of the user's own,
# install_manifest.txt, alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};power;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# Depends is what dpkg-shlibdeps finds the program linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The packages' time and environment, and a check of the tools that each needs, at packaging time.
configure_file(cmake/cpack-project-config.cmake.in cpack-project-config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-project-config.cmake)
include(cmake/package-tools.cmake)
foreach(generator IN LISTS CPACK_GENERATOR)
  missing_package_tools(${generator} missing)
  if(missing)
    message(STATUS "Tools for the ${generator} package not found (Debian: ${missing}): "
                   "cpack stops before it")
  endif()
endforeach()

# Each package is made again by the host's own tools, which sort its files and leave out whatever
# varies between machines.
if(CMAKE_HOST_UNIX)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/normalize-packages.cmake)
endif()

include(CPack)
