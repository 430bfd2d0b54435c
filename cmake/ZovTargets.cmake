# One static library per src/ folder and one test executable per tests/ folder. Sources are
# collected by glob so that adding a unit is adding its two files.

# zov_add_library(NAME FOLDERS folders... DEPENDS libs...): one static library from the
# sources of the given src/ folders (subsystems that call each other share one library).
function(zov_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPENDS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
                                      "${PROJECT_SOURCE_DIR}/src/${folder}/*.c")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE zov_warnings)
endfunction()

# zov_add_test(NAME DEPENDS libs... [LABELS labels...] [X_SESSIONS]): every *.cpp of the current
# tests/ folder. X_SESSIONS adds the X session harness (tests/xsession) and registers every case
# twice, "bare." on a plain Xvfb and "openbox." with a window manager (ZOV_X_SESSION tells which).
function(zov_add_test name)
  cmake_parse_arguments(ARG "X_SESSIONS" "" "DEPENDS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main zov_warnings)
  target_compile_options(${name} PRIVATE ${ZOV_SANITIZE_TEST_OPTIONS})
  set(fixtures "ZOV_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  if(ARG_X_SESSIONS)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/xsession.cpp")
    foreach(session bare openbox)
      gtest_discover_tests(${name} TEST_PREFIX "${session}." DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "${fixtures}" ENVIRONMENT_MODIFICATION "ZOV_X_SESSION=set:${session}"
                                      ${labels})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${fixtures}" ${labels})
  endif()
endfunction()

# zov_add_bench(NAME source DEPENDS libs...)
function(zov_add_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark zov_warnings)
endfunction()
