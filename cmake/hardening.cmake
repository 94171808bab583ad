# Debian's hardening, as dpkg-buildflags gives it, for the program's own targets: checked buffer
# functions where the optimiser can see the sizes, stack canaries and probes, control-flow
# protection on x86, a position-independent program, and relocations read-only once resolved.
add_library(power_hardening INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Flags that name _FORTIFY_SOURCE at all, to set a level or to undefine it, decide it alone: a
  # second definition would be an error under warnings as errors.
  set(optimised_flags ${CMAKE_CXX_FLAGS_RELEASE} ${CMAKE_CXX_FLAGS_RELWITHDEBINFO}
                      ${CMAKE_CXX_FLAGS_MINSIZEREL})
  if(NOT "${CMAKE_CXX_FLAGS} ${optimised_flags}" MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(power_hardening INTERFACE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  set(options -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND options -fcf-protection)
  endif()
  include(CheckCXXCompilerFlag)
  foreach(option IN LISTS options)
    string(MAKE_C_IDENTIFIER "POWER_CXX_HAS${option}" result)
    check_cxx_compiler_flag(${option} ${result})
    if(${result})
      target_compile_options(power_hardening INTERFACE ${option})
    endif()
  endforeach()
  target_link_options(power_hardening INTERFACE -Wl,-z,relro,-z,now)
  # -pie at link time only where the linker takes it.
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(power_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
endif()
