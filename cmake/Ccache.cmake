# Rebuilds after a clean checkout (CI, a new worktree) reuse earlier compiles.
find_program(ZOV_CCACHE ccache)
if(ZOV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${ZOV_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ZOV_CCACHE}")
endif()
