# ruvo_juce: the JUCE modules the assembly tester uses, compiled from Debian's module tree as it
# is installed, into one static library of the tester's own. The toolkit changes Zov makes must
# not reach the tester: only the modules no patch touches and whose settings agree come from
# zov_juce_shared (cmake/JuceLibrary.cmake), the same sources compiled once for both programs.
# Each other module's unity source is compiled here; consumers see Debian's module folder's
# headers and the same settings.
set(RUVO_JUCE_ROOT /usr/share/juce/modules)
# The audio modules, and what they depend on (juce_audio_processors needs juce_gui_extra).
set(RUVO_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

add_library(ruvo_juce STATIC)
# The tester and everything that sees its JUCE headers are compiled against the unpatched tree
# on purpose; the check that keeps Zov off that tree allows them.
set_property(GLOBAL APPEND PROPERTY ZOV_UNPATCHED_JUCE_TARGETS
  ruvo_juce ruvo_assemblytest ruvo_sensorlib ruvo_juce_osc ruvo-assembly-test assemblytest_tests
  bench_assemblytest fuzz_assemblymidi fuzz_assemblysound)
foreach(module IN LISTS RUVO_JUCE_MODULES)
  if(NOT module IN_LIST ZOV_JUCE_SHARED_MODULES)
    target_sources(ruvo_juce PRIVATE "${RUVO_JUCE_ROOT}/${module}/${module}.cpp")
  endif()
  target_compile_definitions(ruvo_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_link_libraries(ruvo_juce PUBLIC zov_juce_shared)
target_include_directories(ruvo_juce SYSTEM PUBLIC "${RUVO_JUCE_ROOT}")
# MIDI and audio on ALSA only; no plug-in hosting, no network fetches, no embedded browser. Of
# the audio formats, FLAC and Ogg Vorbis come from Debian's codec libraries (its module tree
# leaves out the bundled codecs) and MP3 not at all.
target_compile_definitions(ruvo_juce PUBLIC
  ${ZOV_JUCE_COMMON_SETTINGS}
  LINUX=1
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_ARA=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0)

pkg_check_modules(RUVO_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(RUVO_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(RUVO_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(RUVO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(ruvo_juce INTERFACE
  PkgConfig::RUVO_FREETYPE PkgConfig::RUVO_FONTCONFIG PkgConfig::RUVO_ALSA PkgConfig::RUVO_CODECS
  PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
target_link_libraries(ruvo_juce PRIVATE
  PkgConfig::RUVO_FREETYPE PkgConfig::RUVO_FONTCONFIG PkgConfig::RUVO_ALSA PkgConfig::RUVO_CODECS PNG::PNG
  JPEG::JPEG)
