# Debian's hardening, as dpkg-buildflags gives it, for the program's own targets: checked buffer
# functions where the optimiser can see the sizes, stack canaries, a position-independent program,
# and relocations made read-only once resolved at the start.
add_library(power_hardening INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_compile_definitions(power_hardening INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  target_compile_options(power_hardening INTERFACE -fstack-protector-strong)
  target_link_options(power_hardening INTERFACE -Wl,-z,relro,-z,now)
  # The -pie at link time comes only once the linker is known to take it.
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(power_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
endif()

if(NOT MSVC)
  # Release programs carry no symbols, so that what the build makes is what the packages ship.
  add_link_options($<$<CONFIG:Release>:-s>)
endif()
if(MINGW)
  # Static GCC, C++ and thread runtimes: the .exe files need no DLL that Windows does not ship.
  # Without the link time stamp, the same sources give the same .exe, byte for byte.
  add_link_options(-static -Wl,--no-insert-timestamp)
endif()
