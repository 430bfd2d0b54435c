# The JUCE modules are compiled once, into zov_juce, which every other target links.
# The module targets are interface libraries that carry their sources, so they are linked
# PRIVATE here; their include directories and definitions are re-exported by hand.
set(ZOV_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_graphics
  juce_gui_basics)

add_library(zov_juce STATIC)
foreach(module IN LISTS ZOV_JUCE_MODULES)
  target_link_libraries(zov_juce PRIVATE juce::${module})
  target_include_directories(zov_juce SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(zov_juce PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(zov_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)
# Nested message loops are compiled in; only the application, which runs them, sees their
# declarations (they add static and non-virtual members only).
target_compile_definitions(zov_juce PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)

pkg_check_modules(ZOV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(ZOV_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Debian's JUCE decodes images with the system's PNG and JPEG libraries.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(zov_juce INTERFACE
  PkgConfig::ZOV_FREETYPE PkgConfig::ZOV_FONTCONFIG PNG::PNG JPEG::JPEG ZLIB::ZLIB
  Threads::Threads ${CMAKE_DL_LIBS} rt)
