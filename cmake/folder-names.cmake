# Stops configuring where the path of the source or the build folder holds a character that breaks
# a step of the build, naming each one it holds and the reason, so that no build fails half-way or
# writes into another folder. `cmake -P cmake/folder-names.cmake` checks the working folder, which
# a script takes for both. A \ never comes here: CMake reads it as /, and stops before any of this
# on a folder that does not exist.

# Adds those of characters, a string of single characters, that the paths hold to the refusals,
# with the reason why they break the build, the rest of the arguments joined.
function(refuse_in_folder_names characters)
  string(CONCAT reason ${ARGN})
  string(LENGTH "${characters}" count)
  math(EXPR last "${count} - 1")
  set(held "")
  foreach(index RANGE ${last})
    string(SUBSTRING "${characters}" ${index} 1 character)
    string(FIND "${CMAKE_SOURCE_DIR}${CMAKE_BINARY_DIR}" "${character}" found)
    if(found GREATER -1)
      string(APPEND held " ${character}")
    endif()
  endforeach()
  if(held)
    set_property(GLOBAL APPEND_STRING PROPERTY power_folder_refusals "\n ${held}: ${reason}")
  endif()
endfunction()

# Stops configuring with every refusal so far.
function(stop_on_refused_folder_names)
  get_property(refusals GLOBAL PROPERTY power_folder_refusals)
  if(refusals)
    message(FATAL_ERROR "The path of the source or the build folder holds characters that break "
                        "the build; build in a folder whose path holds none of them.${refusals}"
                        "\n  source: ${CMAKE_SOURCE_DIR}\n  build: ${CMAKE_BINARY_DIR}")
  endif()
endfunction()

refuse_in_folder_names([[;"]] [[CMake reads ; as a list separator and " as a quote]])
# The .deb and the Windows test build with make whatever the generator.
refuse_in_folder_names("#" "CMake's makefiles take no # in the path of a file that a rule makes")
refuse_in_folder_names("[]*?" "CPack reads its working folder as a pattern of file names, in "
                              "which these match other names, so an archive would hold no files "
                              "or those of another folder")
# A tab and a line end among the control characters, each named by its code.
foreach(code RANGE 1 31)
  string(ASCII ${code} character)
  string(FIND "${CMAKE_SOURCE_DIR}${CMAKE_BINARY_DIR}" "${character}" found)
  if(found GREATER -1)
    set_property(GLOBAL APPEND_STRING PROPERTY power_folder_refusals
      "\n  the control character ${code}: make reads it as the end of a name or of a line")
  endif()
endforeach()
# On Windows, : is the drive's, and no file name holds the others.
if(NOT CMAKE_HOST_WIN32)
  refuse_in_folder_names("|:" "make reads them in a rule's file names as its own")
  refuse_in_folder_names("$" "debhelper gives make the .deb's install folder on its command "
                             "line, where make reads $ as the start of a variable, and so "
                             "installs into another folder")
  # The tests of every build here cross-build the Windows program, as `cpack --preset windows`
  # does.
  refuse_in_folder_names([['$`&|<>()?]]
                         "windres, in the cross build for Windows, hands the paths to a shell, "
                         "which reads them as its own")
endif()
stop_on_refused_folder_names()
