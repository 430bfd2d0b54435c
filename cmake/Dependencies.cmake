# Every dependency comes from a Debian package that scripts/setup installs.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# JUCE: a patched copy of Debian's juce-modules-source, made at configure time (JuceLibrary.cmake).
# ICU: Unicode normal forms and UTF-16 for path names and texts.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# GoogleTest: the suites, and the remote benchmark's peer program (the remote suites' own).
if(ZOV_TESTS OR ZOV_BENCH)
  find_package(GTest REQUIRED)
endif()
if(ZOV_TESTS)
  include(GoogleTest)
endif()
if(ZOV_BENCH)
  find_package(benchmark REQUIRED)
endif()
