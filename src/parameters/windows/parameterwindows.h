/* The Parameters window's layer: its start. */
#ifndef ZOV_PARAMETERS_WINDOWS_PARAMETERWINDOWS_H
#define ZOV_PARAMETERS_WINDOWS_PARAMETERWINDOWS_H

namespace zov::paramwindows {

/* Fills the application's start-up step (the classes) and the hub's window seam. Call before
   the application starts. */
void installLayer();

} // namespace zov::paramwindows

#endif
