# Every dependency comes from a Debian package that scripts/setup installs.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(JUCE CONFIG REQUIRED)
# ICU: Unicode normal forms and UTF-16 for path names and texts.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
if(ZOV_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZOV_BENCH)
  find_package(benchmark REQUIRED)
endif()
