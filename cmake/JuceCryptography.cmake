# JUCE's cryptography module, for the suites and benchmarks that hold the program's RSA key
# operation to the toolkit's own; the program itself does not link it. The module's source comes
# from the same patched copy and is compiled against zov_juce, which supplies juce_core and the
# shared definitions.
if(NOT TARGET zov_juce_cryptography)
  add_library(zov_juce_cryptography STATIC "${ZOV_JUCE_MODULES_DIR}/juce_cryptography/juce_cryptography.cpp")
  target_link_libraries(zov_juce_cryptography PUBLIC zov_juce)
  target_compile_definitions(zov_juce_cryptography PUBLIC JUCE_MODULE_AVAILABLE_juce_cryptography=1)
endif()
