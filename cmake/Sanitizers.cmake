# ZOV_SANITIZE=address,undefined or ZOV_SANITIZE=thread instruments the whole build, JUCE included,
# so that no uninstrumented code hides a race or an overrun.
if(ZOV_SANITIZE)
  string(REPLACE "," ";" _zov_sanitizers "${ZOV_SANITIZE}")
  # GCC's "undefined" leaves out float-cast-overflow (a double out of an integer's range cast to
  # it), which outside numbers in files reach; it is asked for by name, and stops like the rest.
  set(_zov_no_recover undefined)
  if("undefined" IN_LIST _zov_sanitizers)
    list(APPEND _zov_sanitizers float-cast-overflow)
    list(APPEND _zov_no_recover float-cast-overflow)
  endif()
  list(JOIN _zov_sanitizers "," _zov_sanitize_flag)
  list(JOIN _zov_no_recover "," _zov_no_recover_flag)
  add_compile_options(-fsanitize=${_zov_sanitize_flag} -fno-omit-frame-pointer -fno-sanitize-recover=${_zov_no_recover_flag})
  add_link_options(-fsanitize=${_zov_sanitize_flag})
  # A report needs files and lines, not variables: line tables alone make instrumented code
  # about a third quicker to compile, and the code made is the same.
  add_compile_options(-g1)
  # Instrumented code is built to run the suites, not to ship: -O1 keeps every check the
  # sanitizers make (they instrument each access and call whatever the level) and the stacks of
  # their reports readable, while the build type's -O2 made JUCE's instrumented units take 1.25
  # to 1.7 times as long and the libraries' 1.2 to 1.3 times. Given after the build type's
  # flags, it wins. Debug builds keep -O0.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-O1>)
  # The sanitizer stages run each test program whole (scripts/sanitize), not through CTest: the
  # list of cases is asked for only when CTest runs here, not by starting every instrumented
  # program once at the end of its link.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
