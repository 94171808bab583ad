# What an install puts where: on Windows a folder with the program, its README and its license;
# elsewhere the program, its man page and its documents, as GNUInstallDirs names the folders.
include(GNUInstallDirs)
# The packages and the tests install only the component power, which holds every file, and so
# leave install_manifest.txt as the user's own last install wrote it.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME power)
# Every install copies the files, whatever CMAKE_INSTALL_MODE asks of the rest of the process: the
# .deb and the archives hold the files themselves, not links into the build folder.
install(CODE "unset(ENV{CMAKE_INSTALL_MODE})")
if(WIN32)
  # README and license with Windows' line ends, for Notepad.
  install(TARGETS power RUNTIME DESTINATION .)
  set(title "power ${POWER_RELEASE} for Windows")
  string(REGEX REPLACE "." "=" title_underline "${title}")
  configure_file(doc/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  return()
endif()

install(TARGETS power)
configure_file(doc/power.1.in power.1 @ONLY)
# Plain, as packagers expect it: their tools compress the man page as their systems want it.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/power.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE TYPE DOC)
