/* The recording operations: each writes the present state of boxes, cords or attributes as
   controller messages into a list of the open command. Records name boxes and cords by
   monikers and hold dictionaries and strings made here, never live objects. Records of the
   same thing coalesce by a key: the do list keeps the newest, the undo list the oldest. */
#include <unordered_set>

#include "box/boxaccessors.h"
#include "box/bpatcher.h"
#include "box/jbox.h"
#include "box/style.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "editing/controllerinternal.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zov::editing;

namespace {

t_symbol *idOf(t_object *box) { return reinterpret_cast<t_jbox *>(box)->b_id; }

/* What a record key says about an object: its id, or a cord's four ends. */
std::string objectKey(t_jpatchercontroller *x, t_object *o)
{
    if (zov::patcher::isLiveLine(x->patcher, o)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        return std::string("line:") + l->box1->b_id->s_name + ":" + std::to_string(l->outletnum) + ":" +
               l->box2->b_id->s_name + ":" + std::to_string(l->inletnum);
    }
    return std::string("box:") + (idOf(o) ? idOf(o)->s_name : "");
}

t_atom *atomsFor(std::vector<t_atom> &v) { return newAtoms(static_cast<long>(v.size()), v.data()); }

void put(t_jpatchercontroller *x, t_undoable_command *command, long which, const char *message, std::vector<t_atom> &v,
         const std::string &key = std::string(), long flags = UNDO_ADD_REPLACE_IN_DO_LIST)
{
    t_atom *atoms = atomsFor(v);
    recordInto(x, command, which, gensym(message), atoms ? static_cast<long>(v.size()) : 0, atoms, key, flags);
}

/* An attribute's value as a record keeps it: the record owns every object in it. Getters hand
   out the model's own objects, which are copied, except where the box layer says the value
   was made for the reader (a subpatcher box's patcher dictionary): that one is taken as it is,
   so no second copy is made and nothing is left unowned. */
std::vector<t_atom> valueOf(t_object *o, t_symbol *attr)
{
    long argc = 0;
    t_atom *argv = nullptr;
    std::vector<t_atom> v;
    if (object_attr_getvalueof(o, attr, &argc, &argv) != ZOV_ERR_NONE)
        return v;
    if (zov::box::valueIsMadeForReader(o, attr)) {
        v.assign(argv, argv + argc);
        sysmem_freeptr(argv);
        return v;
    }
    long count = 0;
    t_atom *copy = nullptr;
    if (argc > 0 && cloneatoms(argc, argv, &count, &copy) == ZOV_ERR_NONE) {
        v.assign(copy, copy + count);
        sysmem_freeptr(copy);
    }
    sysmem_freeptr(argv);
    return v;
}

/* The box dictionary of a "newobjects" record: what the box writes, and its place. */
t_dictionary *boxDictionary(t_object *box, t_object *following)
{
    t_dictionary *outer = dictionary_new();
    t_dictionary *d = dictionary_new();
    if (!outer || !d)
        return outer;
    zov::patcher::boxSeams().appendBox(box, reinterpret_cast<t_object *>(d));
    if (following)
        dictionary_appendsym(d, gensym("orderbefore"), idOf(following));
    else
        dictionary_appendlong(d, gensym("orderfront"), 1);
    dictionary_appenddictionary(outer, gensym("box"), reinterpret_cast<t_object *>(d));
    return outer;
}

/* The "newobjects" atoms for the boxes: the box list walked from the last box to the first. */
std::vector<t_atom> boxRecord(t_jpatchercontroller *x, long flags, const std::vector<t_object *> &boxes,
                              std::string *key)
{
    std::vector<t_atom> v{zov::longAtom(flags)};
    std::unordered_set<t_object *> set(boxes.begin(), boxes.end());
    const t_atom_long n = linklist_getsize(x->patcher->boxes);
    std::vector<void *> order(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
        linklist_makearray(x->patcher->boxes, order.data(), n);
    for (size_t i = order.size(); i-- > 0;) {
        auto *box = static_cast<t_object *>(order[i]);
        if (!set.count(box))
            continue;
        t_object *following = i + 1 < order.size() ? static_cast<t_object *>(order[i + 1]) : nullptr;
        v.push_back(zov::objectAtom(boxDictionary(box, following)));
        if (key)
            *key += std::string("|") + (idOf(box) ? idOf(box)->s_name : "");
    }
    return v;
}

std::vector<t_atom> lineDictionaries(t_jpatchercontroller *x, long count, t_atom *lines)
{
    std::vector<t_atom> v;
    t_atom *dicts = nullptr;
    if (count <= 0 || jpatcher_linestodictionaries(x->patcher, count, lines, &dicts) != 0)
        return v;
    for (long i = 0; i < count; ++i)
        if (atom_getobj(dicts + i))
            v.push_back(dicts[i]);
    sysmem_freeptr(dicts);
    return v;
}

/* A removal record: the monikers of the boxes or cords. */
long saveRemoval(t_jpatchercontroller *x, long which, const char *message, const std::vector<t_object *> &objects)
{
    if (!x->open || objects.empty())
        return -1;
    std::vector<t_atom> v;
    for (t_object *o : objects)
        v.push_back(monikerAtom(x, o));
    put(x, x->open, which, message, v);
    return 0;
}

/* The id in a record's box dictionary ({"box": {"id": ...}}), or null. */
t_symbol *recordedBoxId(const t_atom *a)
{
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    t_dictionary *box = nullptr;
    t_symbol *id = nullptr;
    if (dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(a)), gensym("box"),
                                 reinterpret_cast<t_object **>(&box)) != ZOV_ERR_NONE || !box)
        return nullptr;
    dictionary_getsym(box, gensym("id"), &id);
    return id;
}

/* Two "newobjects" records name the same boxes: the same number of arguments, and the same id
   in every pair of box dictionaries. Compared by content, not by a key: the records a refresh
   must find may be clones (typing's saved box) or read back from the editing log, which the
   key index never saw. */
long sameBoxes(t_invocation *older, t_invocation *newer)
{
    static t_symbol *const newobjects = gensym("newobjects");
    if (older->message != newobjects || newer->message != newobjects || older->argc != newer->argc)
        return 0;
    for (t_atom_long i = 0; i < older->argc; ++i) {
        t_symbol *a = recordedBoxId(older->argv + i);
        t_symbol *b = recordedBoxId(newer->argv + i);
        if (a != b)
            return 0;
    }
    return 1;
}

std::vector<t_atom> objectAtoms(const std::vector<t_object *> &objects)
{
    std::vector<t_atom> v;
    for (t_object *o : objects)
        v.push_back(zov::objectAtom(o));
    return v;
}

} // namespace

namespace zov::editing {

/* The boxes (with their cords when asked) into a list of the given command. */
long saveBoxesInto(t_jpatchercontroller *x, t_undoable_command *command, long which, long flags,
                   const std::vector<t_object *> &boxes, bool withLines, bool refresh)
{
    if (!command || boxes.empty())
        return -1;
    std::string key = "newobjects";
    std::vector<t_atom> objects = boxRecord(x, refresh ? 0 : flags, boxes, &key);
    std::vector<t_atom> lines;
    if (withLines) {
        std::vector<t_atom> boxAtoms = objectAtoms(boxes);
        long count = 0;
        t_atom *found = nullptr;
        jpatcher_getsemiconnectedlines(x->patcher, static_cast<long>(boxAtoms.size()), boxAtoms.data(), &count, &found);
        lines = lineDictionaries(x, count, found);
        sysmem_freeptr(found);
    }
    // "newobjects" comes before "newlines" in either list; the undo list grows at its front.
    if (which == 0 && !lines.empty())
        put(x, command, which, "newlines", lines);
    if (refresh) {
        // The record of these boxes, in either list, brought to their latest state.
        t_atom *atoms = atomsFor(objects);
        const long count = atoms ? static_cast<long>(objects.size()) : 0;
        t_invocation *inv = adoptInvocation(&x->ob, gensym("newobjects"), count, atoms);
        undoable_command_add_invocation(command, which ? command->dolist : command->undolist, UNDO_ADD_REPLACE, inv,
                                        &sameBoxes);
    } else {
        put(x, command, which, "newobjects", objects, key);
    }
    if (which != 0 && !lines.empty())
        put(x, command, which, "newlines", lines);
    return 0;
}

long saveTextInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_object *box)
{
    t_jbox *b = reinterpret_cast<t_jbox *>(box);
    char *text = nullptr;
    long capacity = 0;
    if (b->b_textfield)
        object_method(b->b_textfield, gensym("gettextptr"), &text, &capacity);
    std::vector<t_atom> v{monikerAtom(x, box), zov::longAtom(0), zov::objectAtom(string_new(text ? text : ""))};
    put(x, command, which, "entertext", v);
    return 0;
}

/* Short enough to stay inside the string (no allocation): a drag looks it up for every box at
   every step. Symbols are unique, so their addresses stand for their names; the leading byte
   keeps these keys apart from the readable keys of other records. */
std::string rectKey(t_symbol *kind, t_object *box)
{
    t_symbol *id = idOf(box);
    std::string key(1, '\x01');
    key.append(reinterpret_cast<const char *>(&id), sizeof id);
    static t_symbol *const patching = gensym("patching_rect");
    static t_symbol *const presentation = gensym("presentation_rect");
    if (kind == patching)
        key += 'p';
    else if (kind == presentation)
        key += 'r';
    else
        key += kind->s_name;
    return key;
}

bool coalesceRect(t_undoable_command *command, long which, const std::string &key, long flags, const t_rect &r)
{
    InvocationIndex *index = command ? (which ? command->doindex : command->undoindex) : nullptr;
    auto found = index ? index->find(key) : InvocationIndex::iterator();
    if (!index || found == index->end())
        return false;
    t_invocation *older = found->second;
    if (which && older->argc >= 7) {
        older->argv[1] = zov::longAtom(flags);
        older->argv[3] = zov::floatAtom(r.x);
        older->argv[4] = zov::floatAtom(r.y);
        older->argv[5] = zov::floatAtom(r.width);
        older->argv[6] = zov::floatAtom(r.height);
    }
    return true;
}

long saveRectsInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_symbol *kind,
                   t_object *const *boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        t_object *box = boxes[i];
        const std::string key = rectKey(kind, box);
        // The undo list keeps the first rectangle: once recorded there is nothing to read.
        if (which == 0 && coalesceRect(command, 0, key, 1, t_rect{}))
            continue;
        t_rect r = {0, 0, 0, 0};
        jbox_get_rect_for_sym(box, kind, &r);
        if (which != 0 && coalesceRect(command, which, key, 1, r))
            continue;
        std::vector<t_atom> v{zov::symbolAtom(kind), zov::longAtom(1), monikerAtom(x, box), zov::floatAtom(r.x),
                              zov::floatAtom(r.y), zov::floatAtom(r.width), zov::floatAtom(r.height)};
        put(x, command, which, "setboxrect", v, key);
    }
    return 0;
}

long saveAttr(t_object *c, long which, long count, t_atom *objects, t_symbol *attr)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open || !attr || count <= 0 || !objects)
        return -1;
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(objects + i) != ATOM_OBJECT)
            continue;
        auto *o = jpatcher_objectformoniker(x->patcher, static_cast<t_object *>(atom_getobj(objects + i)));
        if (!o || (!jpatcher_boxfromatom(x->patcher, objects + i) && !zov::patcher::isLiveLine(x->patcher, o)))
            continue;
        const long inherit = object_attr_isstyleattr(o, attr) ? object_attr_getinherited(o, attr) : -1;
        std::vector<t_atom> values = valueOf(o, attr);
        std::vector<t_atom> v{zov::symbolAtom(attr), zov::longAtom(inherit),
                              zov::longAtom(static_cast<t_atom_long>(values.size()))};
        v.insert(v.end(), values.begin(), values.end());
        v.push_back(monikerAtom(x, o));
        t_linklist *undo = x->open->undolist;
        const t_atom_long before = linklist_getsize(undo);
        put(x, x->open, which, "setattr", v, std::string("setattr|") + attr->s_name + "|" + objectKey(x, o));
        // A box's content goes back after the rest of the command: undoing its name reloads
        // the box, which would drop content restored before it.
        if (which == 0 && zov::box::valueIsMadeForReader(o, attr) && linklist_getsize(undo) > before) {
            void *newest = linklist_getindex(undo, 0);
            linklist_chuckindex(undo, 0);
            linklist_append(undo, newest);
        }
    }
    return 0;
}

} // namespace zov::editing

extern "C" {

long jpatchercontroller_dosaveboxrects(t_object *c, long which, t_symbol *kind, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open || !kind)
        return -1;
    return saveRectsInto(x, x->open, which, kind, boxesOf(x, count, boxes));
}

long jpatchercontroller_savepatcherattr(t_object *c, long which, t_symbol *attr)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open || !attr)
        return -1;
    std::vector<t_atom> values = valueOf(&x->patcher->ob, attr);
    std::vector<t_atom> v{zov::symbolAtom(attr), zov::longAtom(static_cast<t_atom_long>(values.size()))};
    v.insert(v.end(), values.begin(), values.end());
    put(x, x->open, which, "setpatcherattr", v, std::string("setpatcherattr|") + attr->s_name);
    return 0;
}

long jpatchercontroller_saveboxes(t_object *c, long which, long flags, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    return x ? saveBoxesInto(x, x->open, which, flags, boxesOf(x, count, boxes), true, false) : -1;
}

long jpatchercontroller_refreshboxes(t_object *c, long which, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    return x ? saveBoxesInto(x, x->open, which, 0, boxesOf(x, count, boxes), false, true) : -1;
}

long jpatchercontroller_saveboxremoval(t_object *c, long which, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    return x ? saveRemoval(x, which, "removeobjects", boxesOf(x, count, boxes)) : -1;
}

long jpatchercontroller_savelines(t_object *c, long which, long count, t_atom *lines)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open)
        return -1;
    std::vector<t_atom> v = lineDictionaries(x, count, lines);
    if (v.empty())
        return -1;
    put(x, x->open, which, "newlines", v);
    return 0;
}

long jpatchercontroller_savelineremoval(t_object *c, long which, long count, t_atom *lines)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    return x ? saveRemoval(x, which, "removelines", linesOf(x, count, lines)) : -1;
}

long jpatchercontroller_savezorders(t_object *c, long which, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open)
        return -1;
    std::vector<t_atom> v;
    for (t_object *box : boxesOf(x, count, boxes)) {
        void *next = nullptr;
        linklist_next(x->patcher->boxes, box, &next);
        v.push_back(zov::symbolAtom(idOf(box)));
        v.push_back(zov::symbolAtom(next ? idOf(static_cast<t_object *>(next)) : gensym("")));
    }
    if (v.empty())
        return -1;
    put(x, x->open, which, "setzorder", v);
    return 0;
}

long jpatchercontroller_savetext(t_object *c, long which, t_atom *box)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    t_object *b = x && box ? jpatcher_boxfromatom(x->patcher, box) : nullptr;
    if (!b || !x->open)
        return -1;
    return saveTextInto(x, x->open, which, b);
}

} // extern "C"
