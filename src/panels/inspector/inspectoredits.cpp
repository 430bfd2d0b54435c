/* The inspector box's edits: a value change from its cells (one transaction of the patcher's
   editing controller from begin to end when the objects are boxes or a patcher), the row tools,
   instance attributes and their renaming, and copying an attribute. */
#include <cstdio>
#include <cstring>

#include "box/fill.h"
#include "data/dataseams.h"
#include "data/dictionary.h"
#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorinternal.h"
#include "window/jwind.h"
#include "zov/appservices.h"
#include "object/notify.h"
#include "toolkit/dataview/dataview.h"

namespace {

t_object *firstInspected(t_jinspector *x) { return objectlist_getfirst(x->inspectees); }

bool isPatcher(t_object *o) { return o && !std::strcmp(object_classname(o)->s_name, "jpatcher"); }

/* The editing controller an edit of the inspected objects goes through: the patcher of the
   first box with "boxtarget", the first object itself when it is a patcher, else none. */
t_object *editingController(t_jinspector *x)
{
    t_object *first = firstInspected(x);
    if (!first)
        return nullptr;
    if (x->boxtarget) {
        t_object *patcher = jbox_get_patcher(first);
        return patcher ? jpatcher_get_controller(patcher) : nullptr;
    }
    return isPatcher(first) ? jpatcher_get_controller(first) : nullptr;
}

void redrawValue(t_jinspector *x, t_attreditor *row)
{
    if (x->dv && row && row->visible)
        jdataview_redrawcell(x->dv, gensym("value"), reinterpret_cast<t_rowref>(row));
}

/* Sets a value on every object of the row as one edit: begin, set, end. */
void setAsOneEdit(t_jinspector *x, t_attreditor *row, long argc, t_atom *argv)
{
    jinspector_value_beginchange(x, gensym("value"), row);
    jinspector_value_setvalue(x, gensym("value"), row, argc, argv);
    jinspector_value_endchange(x, gensym("value"), row);
    redrawValue(x, row);
}

/* Sets a copy of the atoms as one edit: the edit may replace the array they live in (a row's
   revert value, the object defaults' own atoms). */
void setCopyAsOneEdit(t_jinspector *x, t_attreditor *row, long argc, const t_atom *argv)
{
    zov::OwnedAtoms value;
    value.count = argc;
    value.atoms = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(argc * sizeof(t_atom))));
    if (!value.atoms)
        return;
    std::memcpy(value.atoms, argv, static_cast<size_t>(argc) * sizeof(t_atom));
    setAsOneEdit(x, row, value.count, value.atoms);
}

using zov::inspector::rowOf;

void nameSetValue(t_jinspector *x, t_symbol *, t_rowref rowref, long argc, t_atom *argv)
{
    t_attreditor *row = rowOf(rowref);
    if (!row || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *newname = atom_getsym(argv);
    t_symbol *oldname = row->name;
    t_object *first = objectlist_getfirst(row->list);
    /* A name some listed object already has would re-key this row over another. */
    if (!first || newname == oldname || !newname->s_name[0] || object_attr_get(first, newname) ||
        zov::inspector::findRow(x, newname))
        return;
    for (t_atom_long i = 0; i < objectlist_count(row->list); i++)
        if (object_attr_get(row->list->objects[i], newname))
            return;
    t_atom names[2];
    atom_setsym(names, oldname);
    atom_setsym(names + 1, newname);
    objectlist_notify(row->list, gensym("attr_renamed"), names);
    zov::OwnedAtoms value;
    object_attr_getvalueof(first, oldname, &value.count, &value.atoms);
    row->attribute = objectlist_addattr(x->inspectees, newname, gensym("atom"), 0, value.count, value.atoms);
    objectlist_deleteattr(row->list, oldname);
    /* The deletion's "attr_deleted" would drop the row, which is re-keyed instead. */
    auto &rows = zov::inspector::rowsOf(x);
    rows.erase(oldname->s_name);
    row->name = newname;
    rows[newname->s_name] = row;
    if (x->dv && row->visible)
        jdataview_redrawrow(x->dv, rowref);
}

void valueSetValue(t_jinspector *x, t_symbol *column, t_rowref row, long argc, t_atom *argv)
{
    jinspector_value_setvalue(x, column, rowOf(row), argc, argv);
}
void valueBeginChange(t_jinspector *x, t_symbol *column, t_rowref row) { jinspector_value_beginchange(x, column, rowOf(row)); }
void valueEndChange(t_jinspector *x, t_symbol *column, t_rowref row) { jinspector_value_endchange(x, column, rowOf(row)); }

} // namespace

extern "C" {

void jinspector_value_beginchange(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    x->changing = 1;
    if (row && !row->revertcount && objectlist_count(row->list) == 1) {
        long count = 0;
        t_atom *atoms = nullptr;
        if (object_attr_getvalueof(objectlist_getfirst(row->list), row->name, &count, &atoms) == ZOV_ERR_NONE &&
            count > 0) {
            row->revert = atoms;
            row->revertcount = count;
        } else {
            sysmem_freeptr(atoms);
        }
    }
    if (x->transaction)
        return; /* one transaction per edit, however many begins the cells send */
    t_object *controller = editingController(x);
    if (!controller)
        return;
    const char *key = x->boxtarget ? "attrchange" : "patcherattrchange";
    if (jpatchercontroller_begintransaction_localized(controller, gensym(key)) == 0)
        x->transaction = controller;
}

void jinspector_value_setvalue(t_jinspector *x, t_symbol *, t_attreditor *row, long argc, t_atom *argv)
{
    if (!row)
        return;
    jwind_setlockactivewindow(1);
    if (x->boxtarget) {
        t_object *first = firstInspected(x);
        t_object *patcher = first ? jbox_get_patcher(first) : nullptr;
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, patcher ? jpatcher_get_toppatcher(patcher) : nullptr);
        objectlist_setattr(row->list, row->name, patcher ? jpatcher_get_controller(patcher) : nullptr, argc, argv);
        eventcontext_end();
    } else {
        objectlist_attr_setvalueof(row->list, row->name, argc, argv);
        if (x->singleowner && zov::live_object_contains(x->singleowner))
            object_notify(x->singleowner, gensym("inspectorchange"), row->name);
    }
    jwind_setlockactivewindow(0);
}

void jinspector_value_endchange(t_jinspector *x, t_symbol *, t_attreditor *)
{
    if (!x->changing)
        return;
    t_object *controller = x->transaction;
    x->transaction = nullptr;
    x->changing = 0;
    /* An end with no transaction open ends nothing; a controller freed meanwhile is not used. */
    if (!controller || !zov::live_object_contains(controller))
        return;
    const bool recorded = !jpatchercontroller_currenttransactionisempty(controller);
    jpatchercontroller_endtransaction(controller);
    /* The step's end re-reads a selection changed during it, which may replace this box. */
    if (!zov::live_object_contains(&x->box.b_ob))
        return;
    t_jinspector *owners = zov::inspector::ownersInspector(x);
    if (x->boxtarget && recorded && (!x->controller || owners == x))
        objectlist_redraw(x->inspectees);
}

void jinspector_tool_revert(t_jinspector *x, void *, t_attreditor *row)
{
    if (!row || !row->revertcount)
        return;
    setCopyAsOneEdit(x, row, static_cast<long>(row->revertcount), row->revert);
}

void jinspector_tool_default(t_jinspector *x, void *, t_attreditor *row)
{
    t_object *first = row ? objectlist_getfirst(row->list) : nullptr;
    if (!first || !row->hasclassdefault)
        return;
    t_dictionary *prototype = dictionary_prototypefromclass(object_class(first));
    zov::OwnedAtoms value;
    if (!prototype || dictionary_copyatoms(prototype, row->name, &value.count, &value.atoms) != ZOV_ERR_NONE ||
        value.count < 1)
        return;
    setAsOneEdit(x, row, value.count, value.atoms);
}

void jinspector_tool_settonamedvalue(t_jinspector *x, void *, t_attreditor *row)
{
    if (!row)
        return;
    /* The first object with a value in the object defaults gives it to every object of the row. */
    const zov::data::DataSeams &seams = zov::data::dataSeams();
    for (t_atom_long i = 0; i < objectlist_count(row->list); i++) {
        long count = 0;
        t_atom *atoms = nullptr;
        char mustfree = 0;
        if (seams.defaultValueOf(row->list->objects[i], row->name, &count, &atoms, &mustfree) != 0 || count < 1) {
            if (mustfree)
                sysmem_freeptr(atoms);
            continue;
        }
        setCopyAsOneEdit(x, row, count, atoms);
        if (mustfree)
            sysmem_freeptr(atoms);
        return;
    }
}

void jinspector_tool_settofrozenvalue(t_jinspector *x, void *, t_attreditor *row)
{
    if (!row)
        return;
    for (t_atom_long i = 0; i < objectlist_count(row->list); i++) {
        t_object *o = row->list->objects[i];
        if (!object_attr_frozen(o, row->name))
            continue;
        zov::OwnedAtoms value;
        if (object_attr_getvalueof_frozen(o, row->name, 1, &value.count, &value.atoms) == ZOV_ERR_NONE)
            setAsOneEdit(x, row, value.count, value.atoms);
        return;
    }
}

void jinspector_tool_addinstance(t_jinspector *x, void *, t_attreditor *)
{
    if (!x->inspectees || !objectlist_count(x->inspectees))
        return;
    char name[64];
    std::snprintf(name, sizeof name, "untitled_attr_%ld", static_cast<long>(x->untitled++));
    t_symbol *s = gensym(name);
    if (!objectlist_addattr(x->inspectees, s, gensym("atom"), 0, 0, nullptr))
        return;
    /* Adding an attribute tells the box ("attr_added"), which adds the row; the box's own
       clients are not every object's, so make sure of it here. */
    if (!zov::inspector::findRow(x, s)) {
        t_attreditor *row = attreditor_new(x, x->inspectees, s, 1, 0);
        if (row && x->dv)
            jdataview_addrow(x->dv, reinterpret_cast<t_rowref>(row));
    }
}

void jinspector_tool_removeinstance(t_jinspector *x, void *, t_attreditor *row)
{
    t_object *first = row ? objectlist_getfirst(row->list) : nullptr;
    if (!first || !object_attr_attr_getlong(first, row->name, gensym("instanceattr")))
        return;
    t_symbol *name = row->name;
    zov::inspector::dropRow(x, row);
    objectlist_deleteattr(x->inspectees, name);
}

void jinspector_copy(t_jinspector *x)
{
    t_rowref selected = reinterpret_cast<t_rowref>(-1);
    object_method(x, gensym("getselected"), &selected);
    t_attreditor *row = selected == reinterpret_cast<t_rowref>(-1) ? nullptr : rowOf(selected);
    if (!row)
        return;
    if (x->dv && jdataview_iscelltextselected(x->dv, 0)) {
        object_method(x, gensym("copy"));
        return;
    }
    t_object *first = objectlist_getfirst(row->list);
    zov::OwnedAtoms value;
    if (!first || object_attr_getvalueof(first, row->name, &value.count, &value.atoms) != ZOV_ERR_NONE ||
        value.count < 1)
        return;
    t_dictionary *entry = dictionary_new();
    if (value.count == 1 && atom_gettype(value.atoms) == ATOM_OBJECT &&
        object_classname_compare(atom_getobj(value.atoms), gensym("dictionary")))
        fill_appendtodictionary(static_cast<t_dictionary *>(atom_getobj(value.atoms)), row->name, entry);
    else
        dictionary_appendatoms(entry, row->name, value.count, value.atoms);
    t_dictionary *wrapped = dictionary_new();
    dictionary_appenddictionary(wrapped, gensym("attributes"), reinterpret_cast<t_object *>(entry));
    if (t_object *clipboard = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")))) {
        object_method(clipboard, gensym("fromdictionary"), wrapped);
        object_free(clipboard);
    }
    object_free(wrapped);
}

} // extern "C"

namespace zov::inspector {

void installInspectorEdits(t_class *c)
{
    class_addmethod(c, zov::asMethod(&nameSetValue), "name_setvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&valueSetValue), "value_setvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&valueBeginChange), "value_beginchange", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&valueEndChange), "value_endchange", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::inspector
