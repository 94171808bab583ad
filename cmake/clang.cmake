# The fuzz preset's compiler, looked for before CMake knows of any: without clang or libFuzzer's
# runtime, configuring stops, naming their packages, and caches nothing of a compiler, so that
# once they are installed the same build folder configures as a fresh one would.
find_program(POWER_CLANG_CXX clang++)
# The runtime is named with the processor where Debian installs it, and without in a folder of the
# target's own; clang gives its path where it has it. The processor is asked of the host, since
# CMake names it only in project().
cmake_host_system_information(RESULT processor QUERY OS_PLATFORM)
foreach(name libclang_rt.fuzzer-${processor}.a libclang_rt.fuzzer.a)
  if(POWER_CLANG_CXX AND NOT IS_ABSOLUTE "${fuzzer_runtime}")
    execute_process(COMMAND ${POWER_CLANG_CXX} -print-file-name=${name}
                    OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${fuzzer_runtime}")
  message(FATAL_ERROR "clang++ or libFuzzer's runtime not found: the preset 'fuzz' needs clang and "
                      "its sanitizer runtimes (Debian: clang libclang-rt-dev)")
endif()
set(CMAKE_CXX_COMPILER ${POWER_CLANG_CXX})
