/* What the classic class layer and the object maker call in layers built after them: the
   loader that makes an object of any class by name, the object-name table's further names of
   a class, the default path, and the built-in constructors of the objects subsystem that the
   object maker's messages stand for. Each member starts with what that layer answers while it
   does not exist; the layer installs its own at start-up by changing its members of a copy and
   setting it back. A null member keeps the default. */
#ifndef ZOV_KERNEL_CLASSICSEAMS_H
#define ZOV_KERNEL_CLASSICSEAMS_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
namespace zov {

using VarlistConstructor = void *(*)(t_symbol *s, long argc, t_atom *argv);

struct ClassicSeams {
    /* Loader (newload): an object of the named class made with the atoms. Until the loader
       exists it makes objects of classes already in "box" (names compared without regard to
       case) and otherwise reports "%s: No such object" on the box being made and answers
       null: nothing is loaded from the search path. */
    VarlistConstructor newload;

    /* Object-name table (nametab_makealiases): registers the further names the table gives
       the class. Does nothing until the table exists. */
    void (*makeAliases)(t_class *c);

    /* Path table: the default path id (defvolume); 0 until the table exists. */
    short (*defaultPath)();

    /* Built-in constructors of the objects subsystem, one per message of the object maker;
       each answers null until that subsystem exists. */
    void *(*vpatcherNew)(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom);
    void *(*vpresetNew)(t_atom_long n);
    VarlistConstructor qpictureNew;
    VarlistConstructor comletNew;
    void *(*realNew)(double f);
    VarlistConstructor unpackNew;
    VarlistConstructor swapNew;
    VarlistConstructor fswapNew;
    VarlistConstructor selectNew;
    VarlistConstructor midiseqNew;
    void *(*stripnoteNew)();
    VarlistConstructor setclockNew;
    void *(*openedNew)(t_symbol *a, t_symbol *b);
};

ClassicSeams defaultClassicSeams();
const ClassicSeams &classicSeams();
void setClassicSeams(const ClassicSeams &seams);

} // namespace zov
#endif

#endif
