# What an install puts where, with the documents that it installs: on Windows a folder with the
# program, its README and its license; elsewhere the program, its man page and its documents below
# the prefix, as GNUInstallDirs names the folders.
include(GNUInstallDirs)
# Every file is of the component power. The packages and the tests install only that component,
# whose record is install_manifest_power.txt, and so leave install_manifest.txt as the user's own
# last install wrote it.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME power)
if(WIN32)
  # README and license with Windows' line ends, for Notepad.
  install(TARGETS power RUNTIME DESTINATION .)
  configure_file(README.md README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  return()
endif()

install(TARGETS power)
# The license in Debian's machine-readable form: its text, each line indented, "." for a blank.
file(READ LICENSE license_text)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" license_text "${license_text}")
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(doc/copyright.in copyright @ONLY)
configure_file(doc/power.1.in power.1 @ONLY)
configure_file(doc/changelog.in changelog @ONLY)
# gzip -n keeps the file's name and time out of the bytes, and options from the environment's GZIP
# stay out of them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(document power.1 changelog)
  add_custom_command(OUTPUT ${document}.gz
    COMMAND ${CMAKE_COMMAND} -E env --unset=GZIP
            ${GZIP_EXECUTABLE} -9n -c ${document} > ${document}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document})
endforeach()
add_custom_target(compressed_documents ALL DEPENDS power.1.gz changelog.gz)
# Built with the program, so that an install right after building only the program finds every
# file.
add_dependencies(power compressed_documents)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/power.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz TYPE DOC)
