/* The defaults: newload makes objects of classes already in "box" and reports "No such object"
   (the file layer installs newload_internal at its start); the object-name table's aliases
   (nametab_makealiases) and defvolume's default path id come from the file layer; the built-in
   constructors the object maker's messages stand for (real_new, unpack_new, vpatcher_new, ...)
   stay null until the objects and patcher layers fill them. */

#include "kernel/classicseams.h"

#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov {

namespace {

/* The part of loading by name that needs no file: a class already registered in "box". */
void *newloadRegistered(t_symbol *name, long argc, t_atom *argv)
{
    static t_symbol *const box = gensym("box");
    if (!name)
        return nullptr;
    if (t_class *c = class_getifloaded_casefree(box, name))
        return object_new_typed(box, c->c_sym, argc, argv);
    object_error(symbol_bound_object(gensym("#B")), "%s: %s", name->s_name, "No such object");
    return nullptr;
}

template <typename... Args>
void *noObject(Args...)
{
    return nullptr;
}

ClassicSeams makeDefaults()
{
    ClassicSeams seams;
    seams.newload = &newloadRegistered;
    seams.makeAliases = [](t_class *) {};
    seams.defaultPath = []() -> short { return 0; };
    seams.vpatcherNew = &noObject<t_atom_long, t_atom_long, t_atom_long, t_atom_long>;
    seams.vpresetNew = &noObject<t_atom_long>;
    seams.qpictureNew = &noObject<t_symbol *, long, t_atom *>;
    seams.comletNew = &noObject<t_symbol *, long, t_atom *>;
    seams.realNew = &noObject<double>;
    seams.unpackNew = &noObject<t_symbol *, long, t_atom *>;
    seams.swapNew = &noObject<t_symbol *, long, t_atom *>;
    seams.fswapNew = &noObject<t_symbol *, long, t_atom *>;
    seams.selectNew = &noObject<t_symbol *, long, t_atom *>;
    seams.midiseqNew = &noObject<t_symbol *, long, t_atom *>;
    seams.stripnoteNew = &noObject<>;
    seams.setclockNew = &noObject<t_symbol *, long, t_atom *>;
    seams.openedNew = &noObject<t_symbol *, t_symbol *>;
    return seams;
}

ClassicSeams g_seams = makeDefaults();

} // namespace

ClassicSeams defaultClassicSeams() { return makeDefaults(); }

const ClassicSeams &classicSeams() { return g_seams; }

void setClassicSeams(const ClassicSeams &seams)
{
    ClassicSeams d = makeDefaults();
    ClassicSeams s = seams;
    keepDefaultWhenNull(s.newload, d.newload);
    keepDefaultWhenNull(s.makeAliases, d.makeAliases);
    keepDefaultWhenNull(s.defaultPath, d.defaultPath);
    keepDefaultWhenNull(s.vpatcherNew, d.vpatcherNew);
    keepDefaultWhenNull(s.vpresetNew, d.vpresetNew);
    keepDefaultWhenNull(s.qpictureNew, d.qpictureNew);
    keepDefaultWhenNull(s.comletNew, d.comletNew);
    keepDefaultWhenNull(s.realNew, d.realNew);
    keepDefaultWhenNull(s.unpackNew, d.unpackNew);
    keepDefaultWhenNull(s.swapNew, d.swapNew);
    keepDefaultWhenNull(s.fswapNew, d.fswapNew);
    keepDefaultWhenNull(s.selectNew, d.selectNew);
    keepDefaultWhenNull(s.midiseqNew, d.midiseqNew);
    keepDefaultWhenNull(s.stripnoteNew, d.stripnoteNew);
    keepDefaultWhenNull(s.setclockNew, d.setclockNew);
    keepDefaultWhenNull(s.openedNew, d.openedNew);
    g_seams = s;
}

} // namespace zov
