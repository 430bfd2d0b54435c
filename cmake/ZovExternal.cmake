# Building an external for Zov from its public headers alone:
#
#   list(APPEND CMAKE_MODULE_PATH <the folder holding this file>)
#   include(ZovExternal)
#   zov_add_external(name SOURCES a.c b.c [OUTPUT_DIRECTORY folder])
#
# makes the bundle <folder>/name.zvo/Contents/Linux/name.so (the folder defaults to the
# current binary folder). The program loads the bundle by name from the search path (the
# loading patcher's folder first) and calls its "ext_main". The external links against nothing
# of the program: every function it calls is resolved from the running program when it is
# loaded, so it is built without the program. Only "ext_main" is exported (zov/external.h);
# everything else is hidden, so that two externals never bind to each other's functions.
include_guard(GLOBAL)

# The headers: beside this file in a source tree (cmake/ and include/), or in the include folder
# of the prefix it is installed into (<prefix>/lib/cmake/zov/ and <prefix>/include/).
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../include/zov/zov.h")
  get_filename_component(ZOV_SDK_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../include" ABSOLUTE)
else()
  get_filename_component(ZOV_SDK_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../include" ABSOLUTE)
endif()
if(NOT EXISTS "${ZOV_SDK_INCLUDE_DIR}/zov/zov.h")
  message(FATAL_ERROR "ZovExternal: no zov/zov.h in ${ZOV_SDK_INCLUDE_DIR}")
endif()

function(zov_add_external name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "zov_add_external(${name}): no SOURCES")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}/${name}.zvo/Contents/Linux"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    C_STANDARD 11 C_STANDARD_REQUIRED ON CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)
  target_include_directories(${name} PRIVATE "${ZOV_SDK_INCLUDE_DIR}")
endfunction()
