# The archives, a .tar.gz on Linux and a .zip on Windows: cpack's generator External installs the
# component power, which holds every file, with the programs stripped, and cmake/write_archive.py
# writes the archive of that install. Debian's own tools make the .deb, from debian/.
set(CPACK_PACKAGE_VERSION "${POWER_RELEASE}")
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_STRIP_FILES ON)
# The component alone leaves the user's install_manifest.txt alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};power;/")
# The formats written, one of which `cpack -D CPACK_POWER_FORMAT=…` chooses.
set(CPACK_POWER_FORMATS tar.gz tar.xz tar.bz2 zip)
if(WIN32)
  set(CPACK_POWER_FORMAT zip)
else()
  set(CPACK_POWER_FORMAT tar.gz)
endif()
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_POWER_PYTHON "${Python3_EXECUTABLE}")
# Before anything, the generator, the format and the release; after the install, the archive.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-release.cmake)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/write-archive.cmake)

include(CPack)
