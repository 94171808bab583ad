# The archives that CPack makes from the install rules, with the programs stripped: a .tar.gz on
# Linux, a .zip on Windows. Debian's own tools make the .deb, from debian/.
set(CPACK_PACKAGE_VENDOR "${POWER_VENDOR}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
# The component power, which holds every file, leaves the user's install_manifest.txt alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};power;/")

# Python writes each archive again, so that it holds nothing of the machine, user or time.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_POWER_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/rewrite-archives.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/rewrite-archives.cmake)

include(CPack)
