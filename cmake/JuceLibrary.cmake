# JUCE is Debian's juce-modules-source with the project's patches (patches/juce) applied, in a
# copy made at configure time: <build>/juce/modules. The copy is made again only when the
# package version or a patch changes (the stamp beside it), so a re-configure with the same
# patches leaves every object file up to date. Every build folder has a copy of its own.
# Debian's JUCEConfig.cmake is not used: it registers the unpatched tree under the same target
# names. Its module and utility scripts are included directly instead, so juce_add_module,
# juce_add_binary_data and the other helpers work on the copy.
set(ZOV_JUCE_SOURCE_MODULES /usr/share/juce/modules)
set(ZOV_JUCE_CMAKE_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5)
set(ZOV_JUCE_PATCH_DIR "${PROJECT_SOURCE_DIR}/patches/juce")
set(ZOV_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce/modules")
# Compile commands are checked for the unpatched tree (tests/toolkit): the patches change class
# layouts, so one unit compiled against Debian's headers corrupts memory.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(ZOV_PATCH patch REQUIRED)
execute_process(COMMAND dpkg-query -W -f=\${Version} juce-modules-source
  OUTPUT_VARIABLE zov_juce_version RESULT_VARIABLE zov_juce_query ERROR_QUIET)
if(NOT zov_juce_query EQUAL 0 OR NOT EXISTS "${ZOV_JUCE_SOURCE_MODULES}")
  message(FATAL_ERROR "juce-modules-source is not installed (scripts/setup installs it)")
endif()

file(GLOB zov_juce_patches "${ZOV_JUCE_PATCH_DIR}/*.patch")
list(SORT zov_juce_patches)
set(zov_juce_stamp "juce-modules-source ${zov_juce_version}\n")
foreach(patch IN LISTS zov_juce_patches)
  file(SHA256 "${patch}" digest)
  get_filename_component(name "${patch}" NAME)
  string(APPEND zov_juce_stamp "${digest}  ${name}\n")
endforeach()
# A changed patch series re-runs the configure.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zov_juce_patches} "${ZOV_JUCE_PATCH_DIR}")
# Every unit that reads the patched headers is compiled with the series' digest defined. The
# compiler cache's direct mode once gave a precompiled header made before a patch (its old class
# layouts) to a build after it, and every unit reading it then disagreed with JUCE's own virtual
# tables; with the digest on the command line no result made under another series can match.
string(SHA256 zov_juce_series "${zov_juce_stamp}")
string(SUBSTRING "${zov_juce_series}" 0 16 zov_juce_series)

set(zov_juce_stamp_file "${CMAKE_BINARY_DIR}/juce/modules.stamp")
set(zov_juce_old_stamp "")
if(EXISTS "${zov_juce_stamp_file}" AND IS_DIRECTORY "${ZOV_JUCE_MODULES_DIR}")
  file(READ "${zov_juce_stamp_file}" zov_juce_old_stamp)
endif()
if(NOT zov_juce_old_stamp STREQUAL zov_juce_stamp)
  set(fresh "${CMAKE_BINARY_DIR}/juce/modules.new")
  file(REMOVE_RECURSE "${fresh}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce")
  # cp without preserving times: every file of a new copy is newer than the objects of the old,
  # so a patch taken out rebuilds what it had changed.
  execute_process(COMMAND cp -R "${ZOV_JUCE_SOURCE_MODULES}" "${fresh}" RESULT_VARIABLE copied)
  if(NOT copied EQUAL 0)
    file(REMOVE_RECURSE "${fresh}")
    message(FATAL_ERROR "Could not copy ${ZOV_JUCE_SOURCE_MODULES} to ${fresh}")
  endif()
  foreach(patch IN LISTS zov_juce_patches)
    get_filename_component(name "${patch}" NAME)
    execute_process(COMMAND "${ZOV_PATCH}" -p1 --fuzz=0 --forward --batch --binary -i "${patch}"
      WORKING_DIRECTORY "${fresh}" RESULT_VARIABLE applied OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT applied EQUAL 0)
      file(REMOVE_RECURSE "${fresh}")
      message(FATAL_ERROR "JUCE patch patches/juce/${name} does not apply to juce-modules-source ${zov_juce_version}\n${output}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${ZOV_JUCE_MODULES_DIR}")
  file(RENAME "${fresh}" "${ZOV_JUCE_MODULES_DIR}")
  file(WRITE "${zov_juce_stamp_file}" "${zov_juce_stamp}")
endif()

# A program that builds Debian's unpatched JUCE on purpose, apart from zov_juce, lists its
# targets in this global property; the compile-command check (tests/toolkit) allows them.
# The list is written once the whole tree has been read.
set_property(GLOBAL APPEND PROPERTY ZOV_UNPATCHED_JUCE_TARGETS)
function(zov_write_unpatched_juce_targets)
  get_property(targets GLOBAL PROPERTY ZOV_UNPATCHED_JUCE_TARGETS)
  list(JOIN targets "\n" text)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/juce/unpatched-targets.txt" CONTENT "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL zov_write_unpatched_juce_targets)

include("${ZOV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${ZOV_JUCE_CMAKE_DIR}/JUCEUtils.cmake")
if(NOT TARGET juce::juceaide)
  add_executable(juce::juceaide IMPORTED)
  set_target_properties(juce::juceaide PROPERTIES
    IMPORTED_LOCATION /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce/juceaide)
endif()

# The JUCE modules are compiled once, into zov_juce, which every other target links.
# The module targets are interface libraries that carry their sources, so they are linked
# PRIVATE here; their include directories and definitions are re-exported by hand.
set(ZOV_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_graphics
  juce_gui_basics
  juce_audio_basics
  juce_audio_formats
  juce_audio_devices
  juce_gui_extra
  juce_audio_processors
  juce_opengl)

foreach(module IN LISTS ZOV_JUCE_MODULES)
  juce_add_module("${ZOV_JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# The modules that no patch changes and whose settings Zov and the assembly tester agree on are
# compiled once per build folder, into zov_juce_shared, which zov_juce and the tester's ruvo_juce
# (cmake/RuvoJuce.cmake) both link; the tester keeps compiling the rest from Debian's tree. The
# shared units see only the settings below; JUCE_MODAL_LOOPS_PERMITTED adds one function to
# juce_events that the tester never calls. juce_audio_formats' one patch only appends two
# virtuals to AudioFormatReader's last slots and changes the AIFF reader inside the module: the
# tester, which sees Debian's headers, never subclasses a reader nor calls the two, so the same
# object code serves both. What keeps the other modules apart: the patches
# (juce_graphics, juce_gui_basics, and juce_gui_extra and juce_audio_processors, which read the
# patched headers), and JACK and plug-in hosting in juce_audio_devices and juce_audio_processors.
# Their module targets then carry no sources, so that linking them compiles nothing again.
set(ZOV_JUCE_SHARED_MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats)
# The settings every module is compiled with, in both libraries.
set(ZOV_JUCE_COMMON_SETTINGS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)
add_library(zov_juce_shared STATIC)
foreach(module IN LISTS ZOV_JUCE_SHARED_MODULES)
  get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
  target_sources(zov_juce_shared PRIVATE ${sources})
  set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
  target_compile_definitions(zov_juce_shared PRIVATE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_include_directories(zov_juce_shared SYSTEM PRIVATE "${ZOV_JUCE_MODULES_DIR}")
target_compile_definitions(zov_juce_shared PRIVATE ZOV_JUCE_SERIES=0x${zov_juce_series})
# The debug switches every other JUCE unit takes from its module: a Debug build's units and
# these must agree, or juce_core's debug-mode check fails to link.
target_compile_definitions(zov_juce_shared PRIVATE
  ${ZOV_JUCE_COMMON_SETTINGS}
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
  LINUX=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_MODAL_LOOPS_PERMITTED=1)

add_library(zov_juce STATIC)
target_link_libraries(zov_juce PUBLIC zov_juce_shared)
target_compile_definitions(zov_juce PUBLIC ZOV_JUCE_SERIES=0x${zov_juce_series})
foreach(module IN LISTS ZOV_JUCE_MODULES)
  target_link_libraries(zov_juce PRIVATE juce::${module})
  target_include_directories(zov_juce SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(zov_juce PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(zov_juce PUBLIC
  ${ZOV_JUCE_COMMON_SETTINGS}
  # Plug-in hosting (src/audiohost): VST3 and LV2 from the SDKs JUCE bundles; devices through
  # ALSA and JACK (libjack is opened at run time, its headers are needed to build).
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_LV2=1
  JUCE_ALSA=1
  JUCE_JACK=1)
# Nested message loops are compiled in; only the application, which runs them, sees their
# declarations (they add static and non-virtual members only).
target_compile_definitions(zov_juce PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)

# Nothing of the program makes an OpenGL context: the externals that draw over their boxes do,
# and they resolve JUCE's OpenGL classes from the program. juce_opengl's unit is therefore
# compiled apart, with zov_juce's settings, and given whole to the program (src/CMakeLists.txt)
# as well as kept in zov_juce for the tests.
get_target_property(zov_juce_opengl_sources juce_opengl INTERFACE_JUCE_MODULE_SOURCES)
set_property(TARGET juce_opengl PROPERTY INTERFACE_SOURCES "")
add_library(zov_juce_opengl OBJECT ${zov_juce_opengl_sources})
target_include_directories(zov_juce_opengl SYSTEM PRIVATE $<TARGET_PROPERTY:zov_juce,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(zov_juce_opengl PRIVATE $<TARGET_PROPERTY:zov_juce,INTERFACE_COMPILE_DEFINITIONS>
  JUCE_MODAL_LOOPS_PERMITTED=1)
target_sources(zov_juce PRIVATE $<TARGET_OBJECTS:zov_juce_opengl>)

pkg_check_modules(ZOV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(ZOV_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Debian's JUCE decodes images with the system's PNG and JPEG libraries.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
# Debian's juce_core.h turns the bundled FLAC and Ogg Vorbis code off: the audio formats use the
# system's codec libraries.
pkg_check_modules(ZOV_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
target_link_libraries(zov_juce_shared PUBLIC ZLIB::ZLIB PkgConfig::ZOV_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt)
target_link_libraries(zov_juce INTERFACE
  PkgConfig::ZOV_FREETYPE PkgConfig::ZOV_FONTCONFIG PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
# The audio devices module talks to ALSA directly; JACK is opened with dlopen.
find_package(ALSA REQUIRED)
pkg_check_modules(ZOV_JACK REQUIRED IMPORTED_TARGET jack)
target_include_directories(zov_juce SYSTEM PRIVATE $<TARGET_PROPERTY:PkgConfig::ZOV_JACK,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(zov_juce INTERFACE ALSA::ALSA)
# A box's owner draws with an OpenGL context of its own (GLX; JUCE makes the child X window).
# Only libGL is linked: the context is made on the X display, never through EGL.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(zov_juce INTERFACE OpenGL::GL)
# A VST3 plug-in's interfaces need not be C++ classes: some are plain tables of functions laid
# out like vtables, with no type information before them. The undefined-behaviour sanitizer's
# vptr check cannot read such an object and ends the program on the first call into it (a
# suppression cannot stop it, the sanitizer's reports are not recoverable here), so the hosting
# code that calls plug-ins is built without that one check.
if(ZOV_SANITIZE MATCHES "undefined")
  set_source_files_properties("${ZOV_JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
    PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
