# The fuzz preset's compiler, looked for before CMake knows of any: without clang or libFuzzer's
# runtime, configuring stops, naming their packages, and caches nothing of a compiler, so that
# once they are installed the same build folder configures as a fresh one would.
find_program(POWER_CLANG_CXX clang++)
if(POWER_CLANG_CXX)
  execute_process(COMMAND ${POWER_CLANG_CXX} -print-runtime-dir
                  OUTPUT_VARIABLE runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(GLOB fuzzer_runtime "${runtime_dir}/libclang_rt.fuzzer*")
endif()
if(NOT fuzzer_runtime)
  message(FATAL_ERROR "clang++ or libFuzzer's runtime not found: the preset 'fuzz' needs clang and "
                      "its sanitizer runtimes (Debian: clang libclang-rt-dev)")
endif()
set(CMAKE_CXX_COMPILER ${POWER_CLANG_CXX})
