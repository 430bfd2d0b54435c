# One static library per src/ folder and one test executable per tests/ folder. Sources are
# collected by glob so that adding a unit is adding its two files.
#
# Reading headers is much of the build: a unit that includes JUCE's module headers spends most
# of its time on them, and a test file a third of its time on GoogleTest's and the standard
# library's. So the libraries whose units include JUCE read these headers precompiled (those
# that read the same headers with the same settings share one image, zov_precompile_group), and
# test programs compile in unity batches of about eight files, the larger ones with a
# precompiled header too. Loading a precompiled header costs about a second, more than
# a unit that includes only the standard headers saves, so the other libraries have none.
# Headers that define macros other units must not see (X11, Qt) stay out of the precompiled
# ones.

# The standard headers most units include.
set(ZOV_PRECOMPILED_STD <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <map> <memory> <mutex> <string> <unordered_map> <utility> <vector>)
# What the JUCE-based libraries and test programs add: the patched modules' headers.
set(ZOV_PRECOMPILED_JUCE <juce_gui_basics/juce_gui_basics.h>)
# The program's headers that nearly every unit above the kernel includes.
set(ZOV_PRECOMPILED_CORE [["kernel/symbols.h"]] [["kernel/memory.h"]] [["kernel/console.h"]]
    [["object/objects.h"]] [["object/atomaccessors.h"]])

# zov_precompile(TARGET headers...): the standard headers and the given ones, for C++ units
# (a '>' inside the generator expression is written $<ANGLE-R>).
function(zov_precompile target)
  set(headers ${ZOV_PRECOMPILED_STD} ${ARGN})
  list(TRANSFORM headers REPLACE ">" "$<ANGLE-R>")
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

# zov_precompile_group(GROUP [PROGRAM] HEADERS headers... LINKS libs... [DEFINITIONS defs...]
# [OPTIONS options...]): one precompiled image of the standard headers and the given ones for
# every target that names GROUP (each image of the toolkit's headers is ~300 MB and ~20 s to
# make, and a dozen libraries read the same headers). It is made by a target of its own,
# zov_precompiled_GROUP, with the usage requirements of LINKS and no definitions but DEFINITIONS:
# an image serves a unit whose flags agree and that defines every macro the image was made
# with, alike; macros the unit adds are fine where the headers do not read them. So a group's
# definitions are those its members share that the headers read (JUCE's settings, such as
# JUCE_MODAL_LOOPS_PERMITTED, which changes the toolkit's declarations). The compiler checks
# (-Winvalid-pch says "not used because", or "created and used with different settings", and
# reads the headers instead): a wrong group is slow, never wrong. The image of a group of
# programs is made by a program (PROGRAM), whose code is position-independent as a program's
# (-fpie), not as a library's (-fpic): the compiler refuses an image made with the other.
function(zov_precompile_group group)
  cmake_parse_arguments(ARG "PROGRAM" "" "HEADERS;LINKS;DEFINITIONS;OPTIONS" ${ARGN})
  set(source "${PROJECT_BINARY_DIR}/precompiled/${group}.cpp")
  if(ARG_PROGRAM)
    file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
    add_executable(zov_precompiled_${group} "${source}")
  else()
    file(CONFIGURE OUTPUT "${source}" CONTENT "")
    add_library(zov_precompiled_${group} OBJECT "${source}")
  endif()
  target_link_libraries(zov_precompiled_${group} PRIVATE ${ARG_LINKS})
  target_compile_definitions(zov_precompiled_${group} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(zov_precompiled_${group} PRIVATE ${ARG_OPTIONS})
  zov_precompile(zov_precompiled_${group} ${ARG_HEADERS})
endfunction()

# zov_add_library(NAME FOLDERS folders... DEPENDS libs... [PRECOMPILE headers... |
# PRECOMPILE_GROUP group]): one static library from the sources of the given src/ folders
# (subsystems that call each other share one library); PRECOMPILE, for the libraries built on
# JUCE, names the headers most of its units include, read precompiled with the standard ones;
# PRECOMPILE_GROUP reads a group's image instead (zov_precompile_group).
function(zov_add_library name)
  cmake_parse_arguments(ARG "" "PRECOMPILE_GROUP" "FOLDERS;DEPENDS;PRECOMPILE" ${ARGN})
  # The units compile in batches of about eight, each batch from one folder: a batch reads the
  # headers (and maps the precompiled image) once for its eight, and a folder's units share the
  # names and using-directives of their own namespace. Members are taken in the glob's order, so
  # a batch changes only where a unit is added or removed and the compiler cache keeps the rest.
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
                                      "${PROJECT_SOURCE_DIR}/src/${folder}/*.c")
    list(LENGTH found count)
    math(EXPR batches "(${count} + 7) / 8")
    set(index 0)
    foreach(source IN LISTS found)
      math(EXPR batch "${index} * ${batches} / ${count}")
      string(REPLACE "/" "_" group "${folder}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${group}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/include")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE zov_warnings)
  if(ARG_PRECOMPILE_GROUP)
    target_precompile_headers(${name} REUSE_FROM zov_precompiled_${ARG_PRECOMPILE_GROUP})
  elseif(ARG_PRECOMPILE)
    zov_precompile(${name} ${ARG_PRECOMPILE})
  endif()
endfunction()

# Test code is compiled at -O1 at most, with line tables for its debug information (the code
# under test keeps the optimisation and debug information it ships with): a test file, a
# function a case and a branch a check, takes several times a source file's time at -O2 with
# full debug information, while a suite spends its time in the code under test. A failure's
# stack still names files and lines. Debug builds stay at -O0 with full debug information.
# Sanitizer builds compile test code at -O0: instrumented for addresses and undefined behaviour
# at -O1, a test file took about two and a half times as long (a quarter longer for threads),
# and test programs were half of the address build's compile time; the sanitizers check every
# access and call of test code at -O0 too (none is optimised away).
if(ZOV_SANITIZE)
  set(ZOV_TEST_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0 -g1>)
else()
  set(ZOV_TEST_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)
endif()

# zov_test_program(TARGET [GROUP group]): a test program's build: unity batches and the test
# optimisation; once the program has three batches or more (making the image costs about what
# reading the headers does), the image of the group named (zov_precompile_group), by default
# GoogleTest's headers alone; GROUP own makes the program an image of GoogleTest's headers of
# its own (Qt's targets make a program's code position-independent as a library's, which no
# group's image is).
function(zov_test_program target)
  cmake_parse_arguments(ARG "" "GROUP" "" ${ARGN})
  if(NOT ARG_GROUP)
    set(ARG_GROUP test)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC warns of a class whose base lies in an anonymous namespace of another file than the one
  # compiled, for the headers that many units include; in a batch that file is one of its own.
  target_compile_options(${target} PRIVATE ${ZOV_TEST_OPTIONS} $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count GREATER 16 AND ARG_GROUP STREQUAL "own")
    zov_precompile(${target} <gtest/gtest.h>)
  elseif(count GREATER 16)
    target_precompile_headers(${target} REUSE_FROM zov_precompiled_${ARG_GROUP})
  endif()
endfunction()

# tests/fixturefiles.h: every test program and fuzz target finds the fixtures by an absolute
# path, from whatever folder it runs in.
set(ZOV_TEST_FIXTURES_DEFINITION "ZOV_TEST_FIXTURES=\"${PROJECT_SOURCE_DIR}/tests/fixtures\"")

# zov_list_test_program(TARGET [LABELS labels...]): the program, the folder CTest runs it in (the
# current build folder) and its CTest labels in the build's list of test programs,
# <build>/test-programs.txt (zov_write_test_programs), which scripts/sanitize reads: a suite
# with the label "threads" is one where threads meet, which the thread sanitizer's stage runs;
# "journey" suites drive the program and run in no sanitizer stage.
function(zov_list_test_program target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  list(JOIN ARG_LABELS "," labels)
  set_property(GLOBAL APPEND PROPERTY ZOV_TEST_PROGRAMS "$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_BINARY_DIR}\t${labels}")
endfunction()

# zov_write_test_programs(): writes the list, tab-separated, a program a line, once every test
# program is known.
function(zov_write_test_programs)
  get_property(programs GLOBAL PROPERTY ZOV_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/test-programs.txt" CONTENT "${lines}\n")
endfunction()

# zov_add_test(NAME DEPENDS libs... [LABELS labels...] [X_SESSIONS] [TIMEOUT seconds]
# [PRECOMPILE_GROUP group]): every *.cpp of the current tests/ folder. X_SESSIONS adds the X
# session harness (tests/xsession) and registers every case twice, "bare." on a plain Xvfb and
# "openbox." with a window manager (ZOV_X_SESSION tells which). TIMEOUT replaces CTest's hang
# guard for each case, for programs whose cases take minutes.
function(zov_add_test name)
  cmake_parse_arguments(ARG "X_SESSIONS" "TIMEOUT;PRECOMPILE_GROUP" "DEPENDS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE ${ZOV_TEST_FIXTURES_DEFINITION})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main zov_warnings)
  zov_test_program(${name} GROUP ${ARG_PRECOMPILE_GROUP})
  zov_list_test_program(${name} LABELS ${ARG_LABELS})
  set(properties)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  # A journey waits on the program and the window manager far more than it computes. The suite
  # runs twice as many tests as there are cores and every other case takes two of the places, so
  # cases that compute keep one core each while the journeys run two to a core beside them.
  if(NOT "journey" IN_LIST ARG_LABELS)
    list(APPEND properties PROCESSORS 2)
  endif()
  if(ARG_X_SESSIONS)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/xsession.cpp")
    foreach(session bare openbox)
      gtest_discover_tests(${name} TEST_PREFIX "${session}." DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT_MODIFICATION "ZOV_X_SESSION=set:${session}"
                                      ${properties})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# Link options for a program that keeps its symbols but none of its libraries' debug information
# (the programs run once in a build, as CI's benchmarks and fuzz replays do), outside Debug builds.
set(ZOV_WITHOUT_DEBUG_INFO "$<$<NOT:$<CONFIG:Debug>>:LINKER:--strip-debug>")

# zov_add_bench(NAME source DEPENDS libs...): a benchmark program. Each is one file (two at
# most) built at the optimisation the program ships with, and all of them link the same
# libraries: the first one made carries the precompiled header and the others reuse it.
function(zov_add_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark zov_warnings)
  # Debug information does not change the code made, and a benchmark keeps none: much of a
  # benchmark's compile time went to describing the templates it instantiates, and each program
  # carried 50 to 200 MB of its libraries' (some 14 GB over all of them, on a shared disk), whose
  # linking was most of its link time. Its symbols stay, so a profiler still names every function.
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g0>)
  target_link_options(${name} PRIVATE ${ZOV_WITHOUT_DEBUG_INFO})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_property(carrier GLOBAL PROPERTY ZOV_BENCH_PRECOMPILED)
  if(carrier)
    target_precompile_headers(${name} REUSE_FROM ${carrier})
  else()
    zov_precompile(${name} <benchmark/benchmark.h> ${ZOV_PRECOMPILED_CORE} ${ZOV_PRECOMPILED_JUCE})
    set_property(GLOBAL PROPERTY ZOV_BENCH_PRECOMPILED ${name})
  endif()
endfunction()

# zov_example_external(NAME): the target zov_example_NAME, which configures and builds
# examples/externals/NAME as a project of its own (from include/ and cmake/ZovExternal.cmake
# only) into <build>/examples/externals/NAME; the bundle is ZOV_EXAMPLE_NAME_BUNDLE. Tests and
# benchmarks that load an example external depend on it; made once, whoever asks first.
function(zov_example_external name)
  set(folder "${PROJECT_BINARY_DIR}/examples/externals/${name}")
  set(ZOV_EXAMPLE_${name}_BUNDLE "${folder}/${name}.zvo" PARENT_SCOPE)
  if(TARGET zov_example_${name})
    return()
  endif()
  add_custom_target(zov_example_${name}
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}/examples/externals/${name}" -B "${folder}"
            -G "${CMAKE_GENERATOR}" "-DCMAKE_MODULE_PATH=${PROJECT_SOURCE_DIR}/cmake"
            "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    COMMAND "${CMAKE_COMMAND}" --build "${folder}"
    BYPRODUCTS "${folder}/${name}.zvo/Contents/Linux/${name}.so"
    COMMENT "Building ${name} from the public headers")
endfunction()
