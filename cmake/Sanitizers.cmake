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
endif()
