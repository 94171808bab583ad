# Run by cpack's generator External once it has installed the component power: writes the archive
# of that install in place of CPack's record of the component, whence CPack copies it; a writer that
# fails or is killed stops cpack first. The record goes before: CMake 3.25 writes it only after this
# script, into the file that it holds open, and a writer that writes nothing leaves nothing to copy.
file(REMOVE ${CPACK_TEMPORARY_PACKAGE_FILE_NAME})
execute_process(COMMAND ${CPACK_POWER_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/write_archive.py
                        ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_PACKAGE_FILE_NAME}
                RESULT_VARIABLE status ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack: the archive's writer fails with the status \"${status}\", and no "
                      "archive goes into ${CPACK_PACKAGE_DIRECTORY}; CPack's errors after this "
                      "one follow from it.\n${reason}")
endif()
