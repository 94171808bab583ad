# Run by cpack's generator External once it has installed the component power: writes the archive
# of that install where cpack takes its package from, then into the packages' folder, so that
# cpack, which copies only a package that differs, finds it in place.
execute_process(COMMAND ${CPACK_POWER_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/write_archive.py
                        ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_PACKAGE_FILE_NAME}
                        ${packages}/${power_archive}
                RESULT_VARIABLE status ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack: no archive, for the reason below; CPack's errors after this one "
                      "follow from it.\n${reason}")
endif()
