/*
 * Remembers which attributes were edited last, as fifos of attribute names: one shared by all
 * boxes and one per class name. Recording and asking pick the fifo through listFor, and only
 * recording makes a missing class fifo. Saving turns the fifos into a dictionary and loading turns
 * it back, with the class name as key and "jboxattr" for the shared fifo. The state sits behind
 * lists(), which makes the box fifo on first use, so reach it through that call.
 */
#include "panels/inspector/recentattributes.h"

#include <map>
#include <string>

#include "data/dictionary.h"
#include "zov/dictionaryfiles.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "panels/inspector/attributeinspection.h"

namespace {

constexpr t_atom_long boxCapacity = 4;
constexpr t_atom_long classCapacity = 10;

/* Main thread only; the lists live for the process. Keyed by class name text so that the file
   is written in the same order every time. */
struct RecentLists {
    t_fifo *boxes = nullptr;
    std::map<std::string, t_fifo *> classes;
};

RecentLists &lists()
{
    static RecentLists recent;
    if (!recent.boxes)
        recent.boxes = fifo_new(boxCapacity);
    return recent;
}

t_fifo *classList(t_symbol *classname, bool make)
{
    auto &classes = lists().classes;
    auto found = classes.find(classname->s_name);
    if (found != classes.end())
        return found->second;
    if (!make)
        return nullptr;
    t_fifo *made = fifo_new(classCapacity);
    classes[classname->s_name] = made;
    return made;
}

// Takes over list and frees the fifo it replaces. The list passed must not be the one already
// stored, and pointers got earlier from classList for this class end here.
void replaceClassList(t_symbol *classname, t_fifo *list)
{
    auto &slot = lists().classes[classname->s_name];
    if (slot)
        fifo_free(slot);
    slot = list;
}

t_fifo *listFor(t_object *x, long boxattr, bool make)
{
    return boxattr ? lists().boxes : classList(object_classname(x), make);
}

void appendNewestFirst(t_dictionary *d, t_symbol *key, t_fifo *list)
{
    long count = 0;
    t_atom *atoms = nullptr;
    fifo_symbols_toatoms_newestfirst(list, &count, &atoms);
    if (count > 0)
        dictionary_appendatoms(d, key, count, atoms);
    sysmem_freeptr(atoms);
}

} // namespace

namespace zov::inspector {

t_fifo *recentBoxAttributes() { return lists().boxes; }

t_fifo *recentClassAttributes(t_symbol *classname) { return classname ? classList(classname, false) : nullptr; }

// The box fifo is emptied but kept, since lists() makes it just once. Class fifos are freed, so a
// pointer from recentClassAttributes must not be held across this call.
void clearRecentAttributes()
{
    fifo_clear(lists().boxes);
    for (auto &entry : lists().classes)
        fifo_free(entry.second);
    lists().classes.clear();
}

} // namespace zov::inspector

extern "C" {

void jinspector_addrecent(void *, t_object *x, t_symbol *attrname, long boxattr)
{
    if (!x || !attrname || !object_attr_inspectable(x, attrname))
        return;
    fifo_add_unique(listFor(x, boxattr, true), attrname);
}

long jinspector_isrecent(t_objectlist *, t_object *x, t_symbol *attrname, long boxattr)
{
    if (!x || !attrname)
        return 0;
    return fifo_contains(listFor(x, boxattr, false), attrname);
}

void jinspector_saverecent(short path)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    t_symbol *boxKey = gensym("jboxattr");
    appendNewestFirst(d, boxKey, lists().boxes);
    // A class that is itself called "jboxattr" is left out, since its key would collide with that
    // of the box fifo. An empty fifo writes no key.
    for (auto &entry : lists().classes)
        if (gensym(entry.first.c_str()) != boxKey)
            appendNewestFirst(d, gensym(entry.first.c_str()), entry.second);
    dictionary_write(d, zov::inspector::recentFileName, path);
    object_free(d);
}

void jinspector_loadrecent(short path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(zov::inspector::recentFileName, path, &d) != ZOV_ERR_NONE || !d)
        return;
    t_symbol *boxKey = gensym("jboxattr");
    long keyCount = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(d, &keyCount, &keys);
    for (long i = 0; i < keyCount; i++) {
        zov::OwnedAtoms atoms;
        // A key without atoms is skipped, so its fifo keeps what it held. Classes absent from the
        // file keep theirs too.
        if (!keys[i] || dictionary_copyatoms(d, keys[i], &atoms.count, &atoms.atoms) != ZOV_ERR_NONE || atoms.count < 1)
            continue;
        if (keys[i] == boxKey) {
            fifo_clear(lists().boxes);
            fifo_symbols_fromatoms(lists().boxes, atoms.count, atoms.atoms, 2);
            continue;
        }
        t_fifo *list = fifo_new(classCapacity);
        fifo_symbols_fromatoms(list, atoms.count, atoms.atoms, 0);
        replaceClassList(keys[i], list);
    }
    if (keys)
        dictionary_freekeys(d, keyCount, keys);
    object_free(d);
}

void jinspector_preferences(long event, short path)
{
    if (event == 1)
        jinspector_loadrecent(path);
    else if (event == 2)
        jinspector_saverecent(path);
}

} // extern "C"
