/* Cord queries over a set of boxes: one walk of the cord list against a set of the boxes
   (named by atoms, monikers resolved), the cords given in cord-list order. */
#include "patcher/patcherlinequeries.h"

#include <unordered_set>
#include <vector>

#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zov::patcher;

namespace {

// Finds the cords that touch a given set of boxes and turns cords into dictionaries. The four set
// queries differ only in the Ends value they hand to one shared routine, which resolves the boxes,
// walks the cord list once and returns a new atom array. The dictionary conversion accepts such an
// array and fills a second one of the same length, position for position. The caller owns both
// arrays.
enum class Ends { Both, Either, Destination, Source };

long collect(t_jpatchline *line, std::vector<t_jpatchline *> *lines)
{
    lines->push_back(line);
    return 0;
}

// With boxes A and B and the cords A to B, B to C and D to A, Both gives the first cord, Either
// all three, Destination the first and third, Source the first two. A null out pointer or a failed
// allocation returns -1; finding no cord is a success with count 0 and a null array.
long query(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines, Ends ends)
{
    if (!outcount || !outlines)
        return -1;
    *outcount = 0;
    *outlines = nullptr;
    if (!x || !x->lines || count <= 0 || !boxes)
        return 0;
    // A set of addresses makes a box named twice count once, and atoms that resolve to no box
    // simply drop out.
    std::unordered_set<const void *> set;
    for (long i = 0; i < count; ++i)
        if (t_object *box = jpatcher_boxfromatom(x, boxes + i))
            set.insert(box);
    std::vector<t_jpatchline *> all, found;
    linklist_funall(x->lines, zov::asMethod(&collect), &all);
    for (t_jpatchline *line : all) {
        const bool source = line->box1 && set.count(line->box1);
        const bool destination = line->box2 && set.count(line->box2);
        const bool match = ends == Ends::Both ? source && destination
                           : ends == Ends::Either ? source || destination
                           : ends == Ends::Destination ? destination
                                                      : source;
        if (match)
            found.push_back(line);
    }
    if (found.empty())
        return 0;
    auto *atoms = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(found.size() * sizeof(t_atom))));
    if (!atoms)
        return -1;
    for (size_t i = 0; i < found.size(); ++i)
        atoms[i] = zov::objectAtom(found[i]);
    *outcount = static_cast<long>(found.size());
    *outlines = atoms;
    return 0;
}

} // namespace

extern "C" {

long jpatcher_getfullyconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines)
{
    return query(x, count, boxes, outcount, outlines, Ends::Both);
}

long jpatcher_getsemiconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines)
{
    return query(x, count, boxes, outcount, outlines, Ends::Either);
}

long jpatcher_getinletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines)
{
    return query(x, count, boxes, outcount, outlines, Ends::Destination);
}

long jpatcher_getoutletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines)
{
    return query(x, count, boxes, outcount, outlines, Ends::Source);
}

/* Positions whose atom names no cord hold a null object atom. */
long jpatcher_linestodictionaries(t_jpatcher *x, long count, t_atom *lines, t_atom **dictionaries)
{
    // On this return the caller's pointer is left as it was, unlike in the queries, which clear
    // theirs.
    if (!lines || !dictionaries || count <= 0)
        return -1;
    auto *out = reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<long>(count * sizeof(t_atom))));
    if (!out)
        return -1;
    for (long i = 0; i < count; ++i) {
        out[i] = zov::objectAtom(nullptr);
        if (atom_gettype(lines + i) != ATOM_OBJECT)
            continue;
        // The atom may hold a moniker, so it is resolved first and then checked against the
        // patcher's live cords before it is used.
        auto *line = jpatcher_objectformoniker(x, static_cast<t_object *>(atom_getobj(lines + i)));
        if (!line || !isLiveLine(x, line))
            continue;
        t_dictionary *d = dictionary_new();
        t_dictionary *c = dictionary_new();
        dictionary_appenddictionary(d, gensym("patchline"), reinterpret_cast<t_object *>(c));
        // The cord writes its keys into the inner dictionary, so the read-only flags can be set
        // only after this call. The nesting under "patchline" is the shape that makeLines looks
        // for when loading.
        object_method(line, gensym("appendtodictionary"), c);
        dictionary_readonly(c, 1);
        dictionary_readonly(d, 1);
        out[i] = zov::objectAtom(d);
    }
    *dictionaries = out;
    return 0;
}

} // extern "C"
