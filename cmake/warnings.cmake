# Warnings for every target of the project; presets turn them into errors.
add_library(power_warnings INTERFACE)
if(MSVC)
  target_compile_options(power_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(power_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
endif()
