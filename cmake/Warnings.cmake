# Our own code compiles cleanly under these; JUCE and system headers are included as SYSTEM.
add_library(zov_warnings INTERFACE)
target_compile_options(zov_warnings INTERFACE -Wall -Wextra)
