/* The older interface's patcher functions: the old-format patcher maker, the class predicates,
   the walk over every open patcher, the send-context counter and the system font. */
#include <atomic>
#include <cmath>

#include "kernel/classicseams.h"
#include "kernel/hashtab.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"
#include "patcher/patcherseams.h"

using namespace zov::patcher;

namespace {

std::atomic<long> g_sendContext{0};

bool hasClass(void *o, const char *name) { return o && object_classname(o) == gensym(name); }

/* The loader's rule for numbers of a patcher: one beyond 1e9 leaves the default. */
double loadable(double v, double fallback) { return std::isfinite(v) && std::fabs(v) <= 1e9 ? v : fallback; }

struct EachDo {
    method fn;
    void *arg;
    t_hashtab *visited;
};

/* The window class's "iterate" calls back with each window's owner (a view, which gives its
   patcher as subpatcher 0), the record, and the window. */
long doEachWindow(t_object *owner, void *record, t_object *) { return patcher_doeachdo(owner, record); }

} // namespace

namespace zov::patcher {

long eachWindowDo(method fn, void *arg, t_hashtab *visited)
{
    // class_method would answer a do-nothing function for a missing method.
    t_class *jwind = class_findbyname(gensym("nobox"), gensym("jwind"));
    t_messlist *iterate = jwind ? class_fastmess(jwind, gensym("iterate")) : nullptr;
    if (!iterate || !iterate->m_fun)
        return 0;
    EachDo record{fn, arg, visited};
    return reinterpret_cast<t_ptr_int>(iterate->m_fun(nullptr, &doEachWindow, &record));
}

} // namespace zov::patcher

extern "C" {

void *vpatcher_new(long left, long top, long right, long bottom)
{
    t_symbol *waiting = gensym("#PO");
    if (waiting->s_thing && jpatcher_is_patcher(waiting->s_thing)) {
        void *p = waiting->s_thing;
        waiting->s_thing = nullptr;
        noteTakenPatcher(static_cast<t_object *>(p));
        return p;
    }
    const double x = loadable(static_cast<double>(left), 0);
    const double y = loadable(static_cast<double>(top), 0);
    const double w = loadable(static_cast<double>(right) - static_cast<double>(left), 640);
    const double h = loadable(static_cast<double>(bottom) - static_cast<double>(top), 480);
    t_atom atoms[6];
    atom_setfloat(atoms, static_cast<float>(x));
    atom_setfloat(atoms + 1, static_cast<float>(y));
    atom_setfloat(atoms + 2, static_cast<float>(w));
    atom_setfloat(atoms + 3, static_cast<float>(h));
    atom_setlong(atoms + 4, 1);
    atom_setlong(atoms + 5, 0);
    void *made = object_new_typed(names().nobox, names().jpatcher, 6, atoms);
    noteOpenedPatcher(static_cast<t_object *>(made));
    return made;
}

long ispatcher(t_object *o) { return hasClass(o, "jpatcher"); }
long isnewex(t_object *o) { return hasClass(o, "newobj"); }
long isbpatcher(t_object *o) { return hasClass(o, "bpatcher"); }

long newex_knows(t_object *o, t_symbol *s)
{
    if (!isnewex(o) || !s)
        return 0;
    t_atom arg = zov::symbolAtom(s);
    t_atom answer = zov::longAtom(0);
    if (object_method_typed(o, gensym("understands"), 1, &arg, &answer) != ZOV_ERR_NONE)
        return 0;
    return atom_getlong(&answer) > 0 ? -1 : 0;
}

long patcher_doeachdo(t_object *window, void *record)
{
    auto *each = static_cast<EachDo *>(record);
    if (!window || !each)
        return 0;
    long index = 0;
    long stop = 0;
    while (auto *p = static_cast<t_object *>(object_subpatcher(window, &index, nullptr))) {
        // A subpatcher shown in its own window is reached from its parent.
        t_object *above = nullptr;
        object_method(p, gensym("getvnewobj"), &above);
        if (!above)
            object_method(p, gensym("getparent"), &above);
        if (above)
            continue;
        object_method(p, gensym("traverseunique"), each->fn, each->arg, each->visited, &stop);
        if (stop)
            return stop;
    }
    return 0;
}

long jpatcher_inc_zovsendcontext(void) { return ++g_sendContext; }

char *systemfontname(void) { return quotestring(systemfontsym()->s_name); }
t_symbol *systemfontsym(void) { return patcherSeams().systemFontName(); }

} // extern "C"
