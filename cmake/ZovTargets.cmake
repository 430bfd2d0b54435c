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

# zov_add_test(NAME DEPENDS libs... [LABELS labels...]): every *.cpp of the current tests/ folder.
function(zov_add_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main zov_warnings)
  target_compile_options(${name} PRIVATE ${ZOV_SANITIZE_TEST_OPTIONS})
  set(properties ENVIRONMENT "ZOV_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# zov_add_bench(NAME source DEPENDS libs...)
function(zov_add_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark zov_warnings)
endfunction()
