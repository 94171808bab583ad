# Run by cpack twice for each archive: as an install script, before it installs, and after it has
# made the archive. Before, it removes an earlier archive of the same name from the packages'
# folder, so that a cpack that fails leaves none there, then takes the release's time. After, it
# checks the archive against the install that cpack made of it, and writes it again; an archive
# that fails either is removed from both folders, and cpack stops, before its copy, with the
# reason.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(REMOVE "${CPACK_OUTPUT_FILE_PATH}")
  include(${CMAKE_CURRENT_LIST_DIR}/cpack-release.cmake)
  return()
endif()
execute_process(COMMAND ${CPACK_POWER_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/rewrite_archives.py
                        ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  file(REMOVE ${CPACK_PACKAGE_FILES} "${CPACK_OUTPUT_FILE_PATH}")
  message(FATAL_ERROR "cpack: no archive, for the reason below; CPack's errors after this one "
                      "follow from it.\n${reason}")
endif()
