/* The collector is the class "dependencylist" in "nobox", registered on the first
   dependencylist_new. dependencylist_collect sends the object "fileusage" with a message buffer
   and evaluates it with "#CX" bound to the collector (the old binding given back as found);
   each report becomes one record (zov::files::dependencies). The same object is the computed
   dependency list of a patcher tree (one class of that name): the patcher layer walks the tree,
   asks each object through dependencylist_collect and keeps what it found in the listed
   dependencies. Building collectives and standalones from them comes with projects. */

#include "files/dependencylist.h"

#include <mutex>
#include <new>

#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zov::files::Dependency;

struct t_dependencylist {
    t_object ob;
    std::vector<Dependency> *records;
    std::vector<zov::files::ListedDependency> *listed;
    t_object *patcher;
};

t_class *g_class = nullptr;
std::once_flag g_once;

t_dependencylist *asList(t_object *x)
{
    return x && g_class && object_class(x) == g_class ? reinterpret_cast<t_dependencylist *>(x) : nullptr;
}

void *dependencylist_construct()
{
    auto *x = static_cast<t_dependencylist *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->records = new (std::nothrow) std::vector<Dependency>;
    x->listed = new (std::nothrow) std::vector<zov::files::ListedDependency>;
    x->patcher = nullptr;
    if (!x->records || !x->listed) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void dependencylist_free(t_dependencylist *x)
{
    delete x->records;
    x->records = nullptr;
    delete x->listed;
    x->listed = nullptr;
}

void record(t_dependencylist *x, const Dependency &d)
{
    x->records->push_back(d);
}

void dependencylist_addfile(t_dependencylist *x, long flags, t_symbol *name, long path)
{
    record(x, {gensym("addfile"), flags, name, static_cast<short>(path)});
}

void dependencylist_addfiletype(t_dependencylist *x, long flags, t_symbol *name, long path, t_symbol *type)
{
    record(x, {gensym("addfiletype"), flags, name, static_cast<short>(path), type});
}

void dependencylist_addfilename(t_dependencylist *x, long flags, t_symbol *name)
{
    record(x, {gensym("addfilename"), flags, name});
}

void dependencylist_addpathname(t_dependencylist *x, long flags, t_symbol *name)
{
    record(x, {gensym("addpathname"), flags, name});
}

void dependencylist_addpackage(t_dependencylist *x, t_symbol *name, t_symbol *unique)
{
    record(x, {gensym("addpackage"), 0, name, 0, nullptr, unique});
}

void dependencylist_copyfolder(t_dependencylist *x, t_symbol *name, long flags)
{
    record(x, {gensym("copyfolder"), flags, name});
}

void dependencylist_makefolder(t_dependencylist *x, t_symbol *name)
{
    record(x, {gensym("makefolder"), 0, name});
}

} // namespace

extern "C" {

void dependencylist_initclass(void)
{
    std::call_once(g_once, [] {
        t_class *c = class_new("dependencylist", zov::asMethod(&dependencylist_construct),
                               zov::asMethod(&dependencylist_free), sizeof(t_dependencylist), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, zov::asMethod(&dependencylist_addfile), "addfile", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_addfiletype), "addfiletype", ATOM_LONG, ATOM_SYMBOL,
                        ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_addfilename), "addfilename", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_addpathname), "addpathname", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_addpackage), "addpackage", ATOM_SYMBOL, ATOM_SYMBOL, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_copyfolder), "copyfolder", ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(&dependencylist_makefolder), "makefolder", ATOM_SYMBOL, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_object *dependencylist_new(void)
{
    dependencylist_initclass();
    return static_cast<t_object *>(object_new(gensym("nobox"), gensym("dependencylist")));
}

long dependencylist_collect(t_object *list, t_object *obj)
{
    t_dependencylist *x = asList(list);
    if (!x || !obj)
        return -1;
    if (!zgetfn(obj, gensym("fileusage")))
        return 0;
    void *buffer = binbuf_new();
    if (!buffer)
        return -1;
    const std::size_t before = x->records->size();
    object_method(obj, gensym("fileusage"), buffer);
    /* Bound only while evaluating, and given back as found: a collector may ask an object
       whose answer starts another collection. */
    t_symbol *cx = gensym("#CX");
    void *previous = cx->s_thing;
    cx->s_thing = list;
    binbuf_eval(buffer, 0, nullptr, nullptr);
    cx->s_thing = previous;
    object_free(buffer);
    return static_cast<long>(x->records->size() - before);
}

} // extern "C"

namespace zov::files {

const std::vector<Dependency> &dependencies(t_object *list)
{
    static const std::vector<Dependency> none;
    t_dependencylist *x = asList(list);
    return x ? *x->records : none;
}

std::vector<ListedDependency> *listedDependencies(t_object *list)
{
    t_dependencylist *x = asList(list);
    return x ? x->listed : nullptr;
}

void setListedPatcher(t_object *list, t_object *patcher)
{
    if (t_dependencylist *x = asList(list))
        x->patcher = patcher;
}

t_object *listedPatcher(t_object *list)
{
    t_dependencylist *x = asList(list);
    return x ? x->patcher : nullptr;
}

void clearDependencies(t_object *list)
{
    if (t_dependencylist *x = asList(list))
        x->records->clear();
}

} // namespace zov::files
