/* A box class with the object as its inlet and one outlet, for the benchmarks that join many
   boxes with cords; the caller adds its methods before registering it. */
#ifndef ZOV_BENCH_PORTBOXCLASS_H
#define ZOV_BENCH_PORTBOXCLASS_H

#include <cstdio>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace zovbench {

struct PortBox {
    t_jbox box;
};

inline t_class *&portBoxClass()
{
    static t_class *c = nullptr;
    return c;
}

inline void *portBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<PortBox *>(object_alloc(portBoxClass()));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    outlet_append(&x->box.b_ob, nullptr, nullptr);
    jbox_ready(&x->box);
    return x;
}

inline void portBoxFree(PortBox *x) { jbox_free(&x->box); }

/* The class under the name, not registered yet: add methods, then class_register in "box". */
inline t_class *makePortBoxClass(const char *name)
{
    t_class *c = class_new(name, zov::asMethod(&portBoxNew), zov::asMethod(&portBoxFree), sizeof(PortBox), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    portBoxClass() = c;
    return c;
}

/* A box of the class at (x, y) sized w x h, made as a file makes it. */
inline t_jbox *newPortBox(t_jpatcher *p, int x, int y, int w, int h)
{
    char json[256];
    std::snprintf(json, sizeof json, R"({"zovclass": "%s", "patching_rect": [%d, %d, %d, %d]})",
                  portBoxClass()->c_sym->s_name, x, y, w, h);
    t_dictionary *d = dictionary_fromjson(json);
    t_atom a = zov::objectAtom(d), result{};
    jpatcher_newobject(p, gensym("newobject"), 1, &a, &result);
    object_free(d);
    return static_cast<t_jbox *>(atom_getobj(&result));
}

/* A cord from the outlet of one box to the other box. */
inline t_object *connectPortBoxes(t_jpatcher *p, t_jbox *from, t_jbox *to)
{
    t_atom a[5];
    atom_setobj(a, p);
    atom_setobj(a + 1, from);
    atom_setlong(a + 2, 0);
    atom_setobj(a + 3, to);
    atom_setlong(a + 4, 0);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a));
}

} // namespace zovbench

#endif
