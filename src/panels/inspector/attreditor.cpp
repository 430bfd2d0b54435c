/*
 * Backs the rows of an attribute inspector, each tying one attribute name to a list of selected
 * objects. attreditor_new fills a row, remembers the starting value when a single object is
 * listed, and hands the row to the inspector; the static functions then answer messages sent to
 * it. Nearly every answer is read afresh from the list's first object, so a row whose list has
 * become empty falls back to a neutral reply. Sorting shares one global record, which
 * attreditor_sortdata must set before attreditor_sort is asked for a direction. Dropping a row on
 * a patcher or a box builds a message box that sets the attribute.
 */
#include "panels/inspector/attreditor.h"

#include <cstdio>
#include <cstring>

#include "data/dictionary.h"
#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorinternal.h"
#include "zov/atomtext.h"
#include "zov/controller.h"
#include "zov/dictionaryattributes.h"
#include "toolkit/dataview/dataview.h"
#include "zov/appservices.h"

namespace {

t_class *g_attreditorClass = nullptr; /* made once on the main thread */
/* The data view's record of the sort under way; main thread only, as sorting is. */
t_jdv_sortrec *g_sortRecord = nullptr;

using zov::inspector::firstOf;

void freeRevert(t_attreditor *x)
{
    // Pointer and count are cleared together, since getRevertValues hands out both and
    // attreditor_changed trusts the count before it reads the atoms.
    sysmem_freeptr(x->revert);
    x->revert = nullptr;
    x->revertcount = 0;
}

void attreditorRelease(t_attreditor *x) { freeRevert(x); }

void getName(t_attreditor *x, t_symbol **out)
{
    if (out)
        *out = x->name;
}

void getMsgName(t_attreditor *x, t_symbol **out)
{
    if (!out)
        return;
    // An attribute may carry a separate name for use in messages; when that is missing or empty,
    // the attribute's own name serves.
    t_symbol *named = firstOf(x) ? zov::inspector::attributeSymbol(firstOf(x), x->name, "msgattrname") : nullptr;
    *out = named && named->s_name[0] ? named : x->name;
}

void getFormat(t_attreditor *x, void *a, void *b)
{
    // With no attribute or no object, a and b are left as the caller set them.
    if (x->attribute && firstOf(x))
        object_method(x->attribute, gensym("getformat"), firstOf(x), a, b);
}

void getCurrentValue(t_attreditor *x, long *argc, t_atom **argv)
{
    // Both outputs are needed, so one null pointer means nothing is written. They are emptied
    // before the read so that a row without objects reports no value instead of leaving them
    // unset.
    if (!argc || !argv)
        return;
    *argc = 0;
    *argv = nullptr;
    if (firstOf(x))
        object_attr_getvalueof(firstOf(x), x->name, argc, argv);
}

void getFirstObject(t_attreditor *x, t_object **out)
{
    if (out)
        *out = firstOf(x);
}

// Lends the row's own array, not a copy: it is freed with the row, so the caller must neither free
// it nor keep it longer.
void getRevertValues(t_attreditor *x, long *argc, t_atom **argv)
{
    if (argc)
        *argc = static_cast<long>(x->revertcount);
    if (argv)
        *argv = x->revert;
}

long canDrag(t_attreditor *x)
{
    // The conditional covers the whole && expression: only an object whose attribute sets
    // dragdisabled gives 0, and a row without objects gives 1.
    return firstOf(x) && object_attr_attr_getlong(firstOf(x), x->name, gensym("dragdisabled")) ? 0 : 1;
}

void sendBoxAttr(t_attreditor *x, long *flag)
{
    if (!flag)
        return;
    *flag = 0;
    t_object *first = firstOf(x);
    // Only a newobj box holds a separate object whose attributes can be confused with the box's
    // own; for other classes the flag stays 0.
    if (!first || std::strcmp(object_classname(first)->s_name, "newobj"))
        return;
    t_object *inside = jbox_get_object(first);
    // True when the box has the attribute and the object inside lacks it, or when there is no
    // object inside.
    const bool boxOnly = object_attr_get(first, x->name) && (!inside || !object_attr_get(inside, x->name));
    *flag = x->boxattr || boxOnly ? 1 : 0;
}

void selectDropped(t_attreditor *, long *flag)
{
    if (flag)
        *flag = 0;
}

void dropAction(t_attreditor *x, t_object *target, t_object *)
{
    // The target's droprole decides: on a patcher the new message box stands alone, on a box it is
    // made in that box's patcher and connected to it. A null target or another role does nothing.
    t_symbol *role = target ? object_attr_getsym(target, gensym("droprole")) : nullptr;
    if (role == gensym("patcher"))
        attreditor_makeobject(x, target, nullptr);
    else if (role == gensym("box"))
        attreditor_makeobject(x, jbox_get_patcher(target), target);
}

/* Label of a row for sorting: the first object's label of the attribute. */
const char *sortLabel(t_attreditor *x)
{
    t_symbol *label = firstOf(x) ? object_attr_getlabel(firstOf(x), x->name) : x->name;
    return label ? label->s_name : "";
}

t_atom_long sortOrder(t_attreditor *x)
{
    return firstOf(x) ? object_attr_attr_getlong(firstOf(x), x->name, gensym("order")) : 0;
}

/* Label first, then name: a strict order, as sorting needs (equal labels by name). */
int compareLabels(t_attreditor *a, t_attreditor *b)
{
    const int byLabel = std::strcmp(sortLabel(a), sortLabel(b));
    return byLabel ? byLabel : std::strcmp(a->name->s_name, b->name->s_name);
}

/* Negative when a goes first in ascending order. */
int compareRows(t_attreditor *a, t_attreditor *b)
{
    // Ascending order runs 1, 2, 0, -1, -2: positive orders count up from the top, unordered rows
    // (0) follow by label, and negative orders count back from the end. So 1 against 2 gives -1,
    // and -1 against -2 also gives -1.
    const t_atom_long oa = sortOrder(a), ob = sortOrder(b);
    if (oa == ob)
        return compareLabels(a, b);
    if (oa > 0 && ob > 0)
        return oa < ob ? -1 : 1;
    if (oa < 0 && ob < 0)
        return oa > ob ? -1 : 1;
    /* Positive before 0 before negative. */
    const int rankA = oa > 0 ? 0 : oa == 0 ? 1 : 2, rankB = ob > 0 ? 0 : ob == 0 ? 1 : 2;
    // The ranks differ here, because equal orders and pairs of the same sign have already
    // returned.
    return rankA < rankB ? -1 : 1;
}

} // namespace

extern "C" {

void attreditor_initclass(void)
{
    // Every attreditor_new call comes through here, so the class must be built only the first
    // time.
    if (g_attreditorClass)
        return;
    t_class *c = class_new("attreditor", nullptr, zov::asMethod(&attreditorRelease), sizeof(t_attreditor), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&getName), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getMsgName), "getmsgname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getFormat), "getformat", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCurrentValue), "getcurrentvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getFirstObject), "getfirstobject", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getRevertValues), "getrevertvalues", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&canDrag), "candrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sendBoxAttr), "sendboxattr", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectDropped), "selectdropped", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&dropAction), "dropaction", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_attreditor, dragrole)));
    class_register(gensym("nobox"), c);
    g_attreditorClass = c;
}

// Returns null without an inspector, a name or at least one object in the list. The row keeps the
// list pointer and reads through it later, so the list must outlive the row's use.
t_attreditor *attreditor_new(t_jinspector *inspector, t_objectlist *list, t_symbol *name, long visible, long frominner)
{
    attreditor_initclass();
    t_object *first = objectlist_getfirst(list);
    if (!inspector || !first || !name)
        return nullptr;
    auto *x = static_cast<t_attreditor *>(object_alloc(g_attreditorClass));
    if (!x)
        return nullptr;
    x->attribute = object_attr_get(first, name);
    x->inspector = inspector;
    x->list = list;
    x->name = name;
    x->dragrole = gensym("attribute");
    x->revert = nullptr;
    x->revertcount = 0;
    x->fileeditortype = gensym("");
    x->visible = visible ? 1 : 0;
    x->frominner = frominner ? 1 : 0;
    // A starting value is kept for a single object only; with several there is no one value to go
    // back to, and revertcount stays 0.
    if (objectlist_count(list) == 1) {
        long count = 0;
        t_atom *atoms = nullptr;
        if (object_attr_getvalueof(first, name, &count, &atoms) == ZOV_ERR_NONE && count > 0) {
            // The row takes over the array here and frees it in freeRevert; the other branch frees
            // it at once.
            x->revert = atoms;
            x->revertcount = count;
        } else {
            sysmem_freeptr(atoms);
        }
        if (t_dictionary *prototype = dictionary_prototypefromclass(object_class(first))) {
            long n = 0;
            t_atom *value = nullptr;
            x->hasclassdefault = dictionary_getatoms(prototype, name, &n, &value) == ZOV_ERR_NONE && n > 0;
        }
    }
    x->basic = objectlist_attr_allbasic(list, name) || name == gensym("varname") ? 1 : 0;
    x->boxattr = objectlist_attr_alljboxattr(list, name) ? 1 : 0;
    zov::inspector::storeRow(inspector, x);
    return x;
}

void attreditor_free(t_attreditor *x)
{
    if (x)
        object_free(x);
}

t_symbol *attreditor_category(t_attreditor *x)
{
    t_object *first = firstOf(x);
    if (!first)
        return gensym("");
    // The attribute's own category wins. Without one, a selection of mixed classes is
    // uncategorized, and otherwise the class name serves as the heading.
    t_symbol *category = zov::inspector::attributeSymbol(first, x->name, "category");
    if (category && category->s_name[0])
        return category;
    if (objectlist_count(x->list) > 1 && !objectlist_sameclass(x->list))
        return gensym_tr("Uncategorized");
    return object_classname(first);
}

long attreditor_changed(t_attreditor *x)
{
    // No remembered value means no change can be reported, which covers every row made for several
    // objects.
    if (!x->revertcount || !firstOf(x))
        return 0;
    zov::OwnedAtoms now;
    if (object_attr_getvalueof(firstOf(x), x->name, &now.count, &now.atoms) != ZOV_ERR_NONE || now.count < 1)
        return 0;
    // A different length is a change in itself, and settling it first keeps the loop below within
    // both arrays.
    if (now.count != x->revertcount)
        return 1;
    for (long i = 0; i < now.count; i++)
        if (!atom_equal(now.atoms + i, x->revert + i))
            return 1;
    return 0;
}

void attreditor_sortdata(void *record) { g_sortRecord = static_cast<t_jdv_sortrec *>(record); }

long attreditor_sort(t_attreditor *a, t_attreditor *b)
{
    if (!a || !b)
        return 1;
    // Without a record the sort is ascending.
    const bool ascending = !g_sortRecord || g_sortRecord->ascending;
    const int order = compareRows(a, b);
    // Answers 1 when a belongs before b. Descending tests for the opposite sign instead of
    // negating the answer, so rows that compare equal give 0 in both directions.
    return (ascending ? order < 0 : order > 0) ? 1 : 0;
}

long attreditor_cluefromobjref(t_attreditor *x, t_symbol **title, char **text, char **digest)
{
    /* The class reference pages hold no attribute descriptions in this program, so the default
       text always stands. */
    if (text) {
        // The text is copied into a new block because the symbol's string is shared; the block
        // passes to the caller.
        const char *none = gensym_tr("No reference description available")->s_name;
        *text = sysmem_newptr(static_cast<t_ptr_uint>(std::strlen(none) + 1));
        if (*text)
            std::strcpy(*text, none);
    }
    if (digest)
        *digest = nullptr;
    if (title) {
        t_symbol *label =
            firstOf(x) ? zov::inspector::shownLabel(zov::inspector::attributeSymbol(firstOf(x), x->name, "label")) : nullptr;
        *title = label && label->s_name[0] ? label : x->name;
    }
    return -1;
}

void attreditor_makeobject(t_attreditor *x, t_object *patcher, t_object *box)
{
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller)
        return;
    // For an attribute named bgcolor the text is "bgcolor $1", so a value sent to the message box
    // goes out behind the attribute's name. A longer name is cut to fit the buffer.
    char text[600];
    std::snprintf(text, sizeof text, "%s $1", x->name->s_name);
    t_dictionary *inner = dictionary_new();
    t_atom args[6];
    atom_setsym(args, gensym("@zovclass"));
    atom_setsym(args + 1, gensym("message"));
    atom_setsym(args + 2, gensym("@text"));
    atom_setsym(args + 3, gensym(text));
    atom_setsym(args + 4, gensym("@fixwidth"));
    atom_setlong(args + 5, 1);
    // The six atoms are three pairs of @name and value, which become entries of the dictionary.
    attr_args_dictionary(inner, 6, args);
    /* The controller wraps the box dictionary under "box" and keeps what it makes. */
    t_object *made = jpatchercontroller_createobject(controller, inner, 0);
    // A drop on the patcher itself passes no box, so the new object is left unconnected.
    if (made && box)
        jpatchercontroller_connectobjects(controller, made, 0, box, 0, gensym("connect"));
    object_free(inner);
}

} // extern "C"
