# ZOV_FUZZ=ON builds the libFuzzer targets of tests/fuzz, which needs clang. The program's own
# code is built with coverage for the fuzzer and with the address and undefined-behaviour
# sanitizers, so that the fuzzer is steered by, and finds faults in, the readers and all they
# call. Included after the JUCE library, which stays as the clang build makes it: the fuzzer
# needs no coverage of it, and the compiler cache then serves it.
# Calls through the generic `method` type are how the system dispatches by design, so clang's
# check of a call's function type is left out.
if(ZOV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZOV_FUZZ needs clang: CC=clang-14 CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  find_package(GTest REQUIRED)
endif()
if(ZOV_FUZZ AND ZOV_FUZZ_REPLAY)
  message(FATAL_ERROR "ZOV_FUZZ builds the fuzz targets for libFuzzer, ZOV_FUZZ_REPLAY as plain programs: one of them")
endif()
# The replay programs check their inputs with GoogleTest's assertions, as the suites do.
if(ZOV_FUZZ_REPLAY)
  find_package(GTest REQUIRED)
endif()
