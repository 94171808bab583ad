# Stops configuring where the path of the source or the build folder holds a character that breaks
# a step of the build, naming each one it holds and the step, so that no build fails half-way or
# writes into another folder. `cmake -P cmake/folder-names.cmake` checks the working folder, which
# a script takes for both, under the -D options given before -P. A \ never comes here: CMake reads
# it as /, and stops before any of this on a folder that does not exist.

# Adds to the refusals those of characters, a string of single characters, that the paths hold,
# each named as it is or, a control character, by its code, with the step that they break.
function(refuse_in_folder_names characters step)
  string(LENGTH "${characters}" count)
  math(EXPR last "${count} - 1")
  set(held "")
  foreach(index RANGE ${last})
    string(SUBSTRING "${characters}" ${index} 1 character)
    string(FIND "${CMAKE_SOURCE_DIR}${CMAKE_BINARY_DIR}" "${character}" found)
    if(found GREATER -1)
      string(HEX "${character}" code)
      math(EXPR code "0x${code}")
      if(code LESS 32)
        set(character "the control character ${code}")
      endif()
      string(APPEND held ", ${character}")
    endif()
  endforeach()
  if(held)
    string(SUBSTRING "${held}" 2 -1 held)
    set_property(GLOBAL APPEND_STRING PROPERTY power_folder_refusals "\n  ${held}: ${step}")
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

string(ASCII 9 tab)
string(ASCII 10 line_feed)
string(ASCII 13 carriage_return)
refuse_in_folder_names([[;"]] "CMake reads ; as a list separator and \" as a quote")
refuse_in_folder_names("${line_feed}" "CMake's cache ends a value there, and configuring fails")
refuse_in_folder_names("<>" "CMake's file(CONFIGURE), which writes release.json, takes no < or >")
string(CONCAT unpaired_bracket
  "CMake reads the paths as patterns, in which a [ or ] without its pair crashes make's scan of "
  "the dependencies and, in the build folder's, leaves CMake's tests of the compiler without the "
  "system's folders of libraries")
refuse_in_folder_names("[]" "${unpaired_bracket}")
# The .deb and the Windows test build with make whatever the generator.
refuse_in_folder_names("#" "CMake's makefiles take no # in the path of a file that a rule makes")
refuse_in_folder_names("${tab}" "make reads it as the end of a name")
# On Windows, : is the drive's, and no file name holds the others.
if(NOT CMAKE_HOST_WIN32)
  refuse_in_folder_names("|:" "make reads them in a rule's file names as its own")
  string(CONCAT debhelper_dollar
    "debhelper gives make the .deb's install folder on its command line, where make reads $ as "
    "the start of a variable, and so installs into another folder")
  refuse_in_folder_names("$" "${debhelper_dollar}")
endif()

# What the cross build for Windows cannot take, as cmake/windows-resources.cmake refuses it there.
set(power_windres_refused "'$`&|()${carriage_return}")
string(CONCAT power_windres_step
  "windres, which builds the Windows program's resources, hands the paths to a shell, which "
  "reads ' $ ` & | ( ) as its own, and to the C preprocessor, which reads a carriage return "
  "as a line end")
# Windows' names hold none of these.
set(power_wine_refused "*?")
foreach(code RANGE 1 31)
  if(NOT code MATCHES "^(9|10|13)$")
    string(ASCII ${code} character)
    string(APPEND power_wine_refused "${character}")
  endif()
endforeach()
set(power_wine_step "Wine, which runs the Windows tests, starts no program in a folder so named")
# A build for this machine cross-builds the Windows program and runs its tests under Wine, unless
# configuring leaves them out.
get_filename_component(toolchain "${CMAKE_TOOLCHAIN_FILE}" NAME)
if(NOT CMAKE_HOST_WIN32 AND NOT toolchain STREQUAL "mingw-w64-i686.cmake"
   AND NOT (DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
   AND NOT (DEFINED POWER_WINDOWS_TEST AND NOT POWER_WINDOWS_TEST))
  set(leave_out "; -DPOWER_WINDOWS_TEST=OFF leaves the Windows tests out")
  refuse_in_folder_names("${power_windres_refused}" "${power_windres_step}${leave_out}")
  refuse_in_folder_names("${power_wine_refused}" "${power_wine_step}${leave_out}")
endif()
stop_on_refused_folder_names()
