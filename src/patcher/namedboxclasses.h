/* Box classes that windows built in code make by name ("comment", "textbutton", ...) although
   this system defines no class of that name: loaded code may, and otherwise a layer that builds
   a stand-in registers it under a private name of its own and enters it here. A person typing
   the public name still meets no such class. Main thread. */
#ifndef ZOV_PATCHER_NAMEDBOXCLASSES_H
#define ZOV_PATCHER_NAMEDBOXCLASSES_H

#include "kernel/types.h"

namespace zov::patcher {

/* The private class serving the public name; a later entry replaces an earlier one, null
   removes it. */
void setNamedBoxClass(t_symbol *publicName, t_symbol *privateName);

/* The class to make for the public name: the public name itself while a box class of that name
   is defined (a loaded external's comes first), else the entered private name while that class
   is defined, else null. */
t_symbol *namedBoxClass(t_symbol *publicName);

} // namespace zov::patcher

#endif
