# Linking the large test programs is most of a build whose objects come from the compiler cache:
# lld links them several times faster than the default linker. Used when the compiler takes it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ZOV_LINKER_LLD)
if(ZOV_LINKER_LLD)
  add_link_options("-fuse-ld=lld")
endif()
