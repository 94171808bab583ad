# The archives that CPack makes from the install rules, with the programs stripped: a .tar.gz on
# Linux, a .zip on Windows, in build/packages with the package presets. The .deb is made by
# Debian's own tools, from debian/.
set(CPACK_PACKAGE_VENDOR "${POWER_VENDOR}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
# The component power, which holds every file: its install leaves the record of the user's own,
# install_manifest.txt, alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};power;/")

# Each archive is written again by Python, entry by entry, so that it holds its files' names and
# contents and nothing of the machine, the user or the time that made it.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_POWER_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_POWER_CHANGELOG "${PROJECT_SOURCE_DIR}/debian/changelog")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/rewrite-archives.cmake)

include(CPack)
