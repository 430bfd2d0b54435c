# ZOV_SANITIZE=address,undefined or ZOV_SANITIZE=thread instruments the whole build, JUCE included,
# so that no uninstrumented code hides a race or an overrun.
if(ZOV_SANITIZE)
  string(REPLACE "," ";" _zov_sanitizers "${ZOV_SANITIZE}")
  list(JOIN _zov_sanitizers "," _zov_sanitize_flag)
  add_compile_options(-fsanitize=${_zov_sanitize_flag} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_zov_sanitize_flag})
  # A report needs files and lines, not variables: line tables alone make instrumented code
  # about a third quicker to compile, and the code made is the same.
  add_compile_options(-g1)
  # Test programs' own code (a function a case, a branch a check) is the bulk of an instrumented
  # build: at -O2 a test file takes several times a source file. At -O1 it takes about half; the
  # code under test keeps the optimisation it ships with.
  set(ZOV_SANITIZE_TEST_OPTIONS -O1)
endif()
