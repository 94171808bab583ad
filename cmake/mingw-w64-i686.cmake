# Cross build for 32-bit Windows with MinGW-w64, from Debian's g++-mingw-w64-i686.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(toolchain_prefix i686-w64-mingw32)
# The posix thread model, whose C++ library has std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)
# The environment's flags are the host compiler's, as a packager sets them: CMake reads them after
# this file, and so finds none. Flags for the cross build go in on purpose as cache entries, such
# as -DCMAKE_CXX_FLAGS=… and -DCMAKE_EXE_LINKER_FLAGS=….
foreach(variable CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS)
  unset(ENV{${variable}})
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the .exe files under Wine, where it is installed, with one server for the whole run;
# without it nothing runs them, whatever emulator the environment names.
find_program(WINE_EXECUTABLE wine)
find_program(WINESERVER_EXECUTABLE wineserver)
if(WINE_EXECUTABLE AND WINESERVER_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR "")
endif()
