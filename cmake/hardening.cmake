# Debian's hardening, as dpkg-buildflags gives it, for the program's own targets: checked buffer
# functions where the optimiser can see the sizes, stack canaries, stack probes that keep a large
# frame from jumping over the guard page, control-flow protection on x86, a position-independent
# program, and relocations made read-only once resolved at the start.
add_library(power_hardening INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A packager's flags that name _FORTIFY_SOURCE at all, to set a level or to undefine it, decide
  # it alone: a second definition would be an error under warnings as errors.
  set(fortified_configs)
  foreach(config Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${config} config_upper)
    if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config_upper}}" MATCHES "_FORTIFY_SOURCE")
      list(APPEND fortified_configs ${config})
    endif()
  endforeach()
  if(fortified_configs)
    string(REPLACE ";" "," fortified_configs "${fortified_configs}")
    target_compile_definitions(power_hardening INTERFACE
      $<$<CONFIG:${fortified_configs}>:_FORTIFY_SOURCE=2>)
  endif()

  include(CheckCXXCompilerFlag)
  set(hardening_options -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND hardening_options -fcf-protection)
  endif()
  foreach(option IN LISTS hardening_options)
    string(MAKE_C_IDENTIFIER "POWER_CXX_HAS${option}" result)
    check_cxx_compiler_flag(${option} ${result})
    if(${result})
      target_compile_options(power_hardening INTERFACE ${option})
    endif()
  endforeach()
  target_link_options(power_hardening INTERFACE -Wl,-z,relro,-z,now)
  # The -pie at link time comes only once the linker is known to take it.
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(power_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
endif()
