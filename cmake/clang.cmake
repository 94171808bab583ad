# The fuzz preset's compiler: clang, with the runtimes of libFuzzer and the sanitizers. Looked for
# here, before CMake knows of any compiler, so that without them configuring stops with the
# packages to install and caches nothing of a compiler: once they are installed, the same build
# folder configures as a fresh one would.
set(clang_packages "Debian: clang libclang-rt-dev")
find_program(POWER_CLANG_CXX clang++)
if(NOT POWER_CLANG_CXX)
  message(FATAL_ERROR "clang++ not found: the preset 'fuzz' needs clang and its sanitizer "
                      "runtimes (${clang_packages})")
endif()
execute_process(COMMAND ${POWER_CLANG_CXX} -print-runtime-dir
  OUTPUT_VARIABLE clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB clang_fuzzer_runtime "${clang_runtime_dir}/libclang_rt.fuzzer*")
if(NOT clang_fuzzer_runtime)
  message(FATAL_ERROR "libFuzzer's runtime not found in '${clang_runtime_dir}': the preset 'fuzz' "
                      "needs clang's sanitizer runtimes (${clang_packages})")
endif()
set(CMAKE_CXX_COMPILER ${POWER_CLANG_CXX})
