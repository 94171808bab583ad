# Run by cpack on the archives it has made. One that cannot be written again is removed, so that
# cpack stops before it copies it to the packages' folder.
execute_process(COMMAND ${CPACK_POWER_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/rewrite_archives.py
                        ${CPACK_PACKAGE_FILES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "cpack: the archives could not be written again")
endif()
