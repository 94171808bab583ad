# Read by cpack before it makes each archive. Where the environment sets no SOURCE_DATE_EPOCH, it
# is the release's time, which the programs' strip and the archives' entries then take.
if(NOT CPACK_POWER_PYTHON)
  message(FATAL_ERROR "cpack: Python 3 not found (Debian: python3), which writes the archives")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND ${CPACK_POWER_PYTHON} -I ${CMAKE_CURRENT_LIST_DIR}/rewrite_archives.py
                          --release-time ${CPACK_POWER_CHANGELOG}
                  OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${time})
endif()
