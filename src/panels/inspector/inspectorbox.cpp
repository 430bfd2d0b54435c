/* The inspector box's class, construction, rows, attachment and notifications. The cells'
   answers are in inspectorcells.cpp, the edits in inspectoredits.cpp, the views in
   inspectorviews.cpp. */
#include "panels/inspector/inspectorbox.h"

#include <cstring>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorinternal.h"
#include "panels/inspector/recentattributes.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/interfacecolours.h"
#include "object/notify.h"
#include "toolkit/dataview/dataview.h"
#include "zov/deferred.h"
#include "zov/dictionaryattributes.h"
#include "zov/registration.h"

namespace zov::inspector {
// Each adds its share of the methods to the class; jinspector_boxclass calls them before it
// registers the class.
void installInspectorCells(t_class *c);
void installInspectorEdits(t_class *c);
void installInspectorViews(t_class *c);
} // namespace zov::inspector

namespace {

t_class *g_inspectorClass = nullptr; /* made once on the main thread */

constexpr long inspectorBoxFlags = 0x147;

t_jrgba rgbaOf(juce::Colour c)
{
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
}

// Must run while the lists still exist, since they supply the objects to detach from.
void detachLists(t_jinspector *x)
{
    objectlist_detach(x->inspectees, &x->box.b_ob);
    objectlist_detach(x->inner, &x->box.b_ob);
}

void freeRows(t_jinspector *x)
{
    auto &rows = zov::inspector::rowsOf(x);
    for (auto &entry : rows)
        attreditor_free(entry.second);
    // The entries are removed only after the loop, so the table does not change while it is walked
    // here.
    rows.clear();
}

// The new list is built first, so a failure leaves the present one in place. The old list is
// detached before it is freed, which ends the notifications from its objects.
t_zov_err setInspectees(t_jinspector *x, void *, long argc, t_atom *argv)
{
    t_objectlist *list = objectlist_new_fromatoms(argc, argv, 1);
    if (!list)
        return ZOV_ERR_GENERIC;
    if (x->inspectees) {
        objectlist_detach(x->inspectees, &x->box.b_ob);
        objectlist_free(x->inspectees);
    }
    x->inspectees = list;
    return ZOV_ERR_NONE;
}

// Each object goes out as its address in an integer atom. With no objects the count is 0, argv is
// left as it was and the call still succeeds.
t_zov_err getInspectees(t_jinspector *x, void *, long *argc, t_atom **argv)
{
    const t_atom_long n = objectlist_count(x->inspectees);
    char allocated = 0;
    if (n <= 0) {
        *argc = 0;
        return ZOV_ERR_NONE;
    }
    if (atom_alloc_array(static_cast<long>(n), argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < *argc && i < n; i++)
        atom_setlong(*argv + i, static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(x->inspectees->objects[i])));
    return ZOV_ERR_NONE;
}

// Serves both brgba and frgba and tells them apart by the attribute's name. Fewer than four atoms
// change only the leading components: two values set red and green and leave blue and alpha as
// they were.
t_zov_err setColour(t_jinspector *x, t_object *attr, long argc, t_atom *argv)
{
    t_jrgba *target = attr_getname(reinterpret_cast<t_attr *>(attr)) == gensym("brgba") ? &x->brgba : &x->frgba;
    double *parts[4] = {&target->red, &target->green, &target->blue, &target->alpha};
    for (long i = 0; i < 4 && i < argc; i++)
        *parts[i] = atom_getfloat(argv + i);
    // There is no data view yet while jinspector_new processes the dictionary; makeDataView hands
    // over the stored colours later.
    if (x->dv) {
        jdataview_setrowcolor1(x->dv, &x->brgba);
        jdataview_setrowcolor2(x->dv, &x->frgba);
    }
    jbox_redraw(&x->box);
    return ZOV_ERR_NONE;
}

// Shared by both insets in the same way: the value is stored at once and reaches the data view
// only if there is one.
t_zov_err setInset(t_jinspector *x, t_object *attr, long argc, t_atom *argv)
{
    if (argc < 1)
        return ZOV_ERR_NONE;
    const auto value = static_cast<int32_t>(atom_getlong(argv));
    if (attr_getname(reinterpret_cast<t_attr *>(attr)) == gensym("top_inset"))
        x->top_inset = value;
    else
        x->bottom_inset = value;
    if (x->dv)
        jdataview_setrowinset(x->dv, x->top_inset, x->bottom_inset);
    return ZOV_ERR_NONE;
}

// Makes a column that starts hidden, to be shown by showColumns. The cell messages set here are
// common to the three columns; makeDataView adds the ones that differ. Widths lose their fraction
// on the way to the data view.
t_object *addColumn(t_jinspector *x, const char *name, const char *label, double width, double minimum,
                    double maximum)
{
    t_object *c = jdataview_addcolumn_hidden(x->dv, gensym(name), nullptr, 1);
    if (!c)
        return nullptr;
    jcolumn_setlabel(c, gensym_tr(label));
    jcolumn_setwidth(c, static_cast<long>(width));
    jcolumn_setminwidth(c, static_cast<long>(minimum));
    jcolumn_setmaxwidth(c, static_cast<long>(maximum));
    jcolumn_setcellcluemsg(c, gensym("cell_clue"));
    jcolumn_setcelltextcolormsg(c, gensym("name_textcolor"));
    return c;
}

// Builds the data view from the settings already stored in the inspector: widths, font, colours,
// insets and the inspected list. It therefore has to run after the dictionary and
// inspector_customize have had their say.
void makeDataView(t_jinspector *x)
{
    // When this fails dv stays null, which is why the code that uses the data view tests it first.
    x->dv = jdataview_new();
    if (!x->dv)
        return;
    t_object *dv = x->dv;
    jdataview_setclient(dv, &x->box.b_ob);
    // The two name columns answer to the same messages and differ only in label, widths and role:
    // "attrname" may be hidden, while "name" is the one searched and carries the info button.
    for (const char *name : {"attrname", "name"}) {
        const bool attribute = !std::strcmp(name, "attrname");
        t_object *c = attribute ? addColumn(x, name, "Attribute", x->attrname_width, x->attrname_minwidth,
                                            x->attrname_maxwidth)
                                : addColumn(x, name, "Setting", x->name_width, x->name_minwidth, x->name_maxwidth);
        if (!c)
            continue;
        jcolumn_setrowcomponentmsg(c, gensym("name_rowcomponent"));
        jcolumn_setvaluemsg(c, gensym("name_setvalue"), nullptr, nullptr);
        jcolumn_setcelltextstylemsg(c, gensym("name_textstyle"));
        jcolumn_setindentspacing(c, 20);
        jcolumn_setcustomsort(c, gensym("name_sort"));
        if (attribute) {
            jcolumn_sethideable(c, 1);
        } else {
            jdataview_setsearchcolumn(dv, c);
            jcolumn_setshowinfobutton(c, 1);
        }
    }
    if (t_object *c = addColumn(x, "value", "Value", x->value_width, x->value_minwidth, x->value_maxwidth)) {
        jcolumn_setrowcomponentmsg(c, gensym("value_rowcomponent"));
        // Unlike the name columns, this one also names messages for the beginning and the end of a
        // change, so a continuous edit can be bracketed.
        jcolumn_setvaluemsg(c, gensym("value_setvalue"), gensym("value_beginchange"), gensym("value_endchange"));
        jdataview_setreturnkeycolumn(dv, c);
    }
    jdataview_setautosizeright(dv, 1);
    jdataview_setrowheight(dv, x->rowheight);
    jdataview_setfontname(dv, x->box.b_fontname);
    jdataview_setfontsize(dv, x->box.b_fontsize);
    jdataview_setcustomselectcolor(dv, 1);
    jdataview_setselectcolor(dv, &x->selectedrow);
    jdataview_setdragenabled(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, gensym("columnheaderclue"));
    // The setting is read from the object bound to the symbol "zov". If nothing is bound there, or
    // the setting is off, the header gets height 0 and does not show.
    t_object *zov = static_cast<t_object *>(gensym("zov")->s_thing);
    const bool header = zov && object_attr_getlong(zov, gensym("inspector_showcolumnheader"));
    jdataview_setcolumnheaderheight(dv, header ? 24 : 0);
    jdataview_setrowinset(dv, x->top_inset, x->bottom_inset);
    jdataview_setpaintcellseparator(dv, 0);
    jdataview_setrowcolor1(dv, &x->brgba);
    jdataview_setrowcolor2(dv, &x->frgba);
    const t_jrgba white{1, 1, 1, 1};
    jdataview_setheadertextcolor(dv, &white);
    jdataview_setdrawgrid(dv, 0);
    jdataview_setcontext(dv, objectlist_getfirst(x->inspectees));
}

// Needed because addColumn leaves every column hidden. The attribute name column follows
// attrvisible and gets its width again when shown; the other two are always shown.
void showColumns(t_jinspector *x)
{
    if (!x->dv)
        return;
    if (t_object *c = jdataview_getnamedcolumn(x->dv, gensym("attrname"))) {
        jcolumn_setvisible(c, x->attrvisible ? 1 : 0);
        if (x->attrvisible)
            jcolumn_setwidth(c, static_cast<long>(x->attrname_width));
    }
    for (const char *name : {"name", "value"})
        if (t_object *c = jdataview_getnamedcolumn(x->dv, gensym(name)))
            jcolumn_setvisible(c, 1);
}

// For rows that turn up after the inspector was built; jinspector_initialize makes its rows first
// and adds them to the data view together.
void addVisibleRow(t_jinspector *x, t_objectlist *list, t_symbol *name, long frominner)
{
    t_attreditor *row = attreditor_new(x, list, name, 1, frominner);
    if (row && x->dv)
        jdataview_addrow(x->dv, reinterpret_cast<t_rowref>(row));
}

/* Notifications handled on the main thread; the attribute name was read where it came from. */
void handleNotification(t_jinspector *x, t_symbol *msg, t_object *sender, t_symbol *attrname);

/* A notification from another thread, carried over: the inspector, the sender and the name as
   atoms, each checked alive again before use. */
void deferredNotification(void *, t_symbol *msg, short argc, t_atom *argv)
{
    if (argc < 3)
        return;
    auto *x = static_cast<t_jinspector *>(atom_getobj(argv));
    auto *sender = static_cast<t_object *>(atom_getobj(argv + 1));
    // The order matters: the address must be known to be live before its class is read. The class
    // test then rules out another kind of object that has come to occupy the same address since
    // the call was queued.
    if (!zov::live_object_contains(x) || object_class(&x->box.b_ob) != g_inspectorClass ||
        !zov::live_object_contains(sender))
        return;
    handleNotification(x, msg, sender, atom_getsym(argv + 2));
}

// The data view goes before the rows, because its row references are pointers to them, and the
// lists are detached before they are freed. The pointers are cleared as each part goes.
void inspectorFree(t_jinspector *x)
{
    jbox_free(&x->box);
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    detachLists(x);
    objectlist_free(x->inspectees);
    objectlist_free(x->inner);
    x->inspectees = x->inner = nullptr;
    // The test protects freeRows, which uses the table without checking it.
    if (x->rows) {
        freeRows(x);
        delete static_cast<zov::inspector::RowTable *>(x->rows);
    }
    delete static_cast<zov::inspector::CategoryTable *>(x->categories);
    x->rows = x->categories = nullptr;
}

void *inspectorMake(t_symbol *s, long argc, t_atom *argv) { return jinspector_new(s, argc, argv); }

// Handles two kinds of sender. The box itself reports changes to its own attributes, since
// jinspector_new attaches it to itself; anything else is passed to handleNotification, on the main
// thread.
t_zov_err inspectorNotify(t_jinspector *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (from == &x->box.b_ob) {
        // The box's ordinary reaction to its own changes happens only with boxtarget set; the font
        // is passed on to the data view either way.
        if (x->boxtarget)
            jbox_notify(&x->box, s, msg, sender, data);
        if (msg == gensym("attr_modified") && data && x->dv) {
            auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
            if (name == gensym("fontname"))
                jdataview_setfontname(x->dv, x->box.b_fontname);
            else if (name == gensym("fontsize"))
                jdataview_setfontsize(x->dv, x->box.b_fontsize);
        }
        return ZOV_ERR_NONE;
    }
    // The name is read now because data does not travel with a deferred call. For other messages
    // it stays empty, and handleNotification ignores an attr_modified with an empty name.
    t_symbol *name = gensym("");
    if ((msg == gensym("attr_modified") || msg == gensym("attr_setdisabled") || msg == gensym("attr_setinvisible")) &&
        data) {
        auto *asked = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (asked)
            name = asked;
    }
    if (!systhread_ismainthread()) {
        t_atom carried[3];
        atom_setobj(carried, x);
        atom_setobj(carried + 1, sender);
        atom_setsym(carried + 2, name);
        // The receiver is null and the inspector travels as an atom, so that deferredNotification
        // can find out whether it still exists before touching it.
        defer_low(nullptr, zov::asMethod(&deferredNotification), msg, 3, carried);
        return ZOV_ERR_NONE;
    }
    handleNotification(x, msg, from, name);
    return ZOV_ERR_NONE;
}

// Senders found in neither list are ignored. For the rest listflag is 1 for an inspected object
// and 0 for an inner one, and it chooses the list and the frominner mark used below.
void handleNotification(t_jinspector *x, t_symbol *msg, t_object *sender, t_symbol *attrname)
{
    long listflag = 0;
    if (!jinspector_isclient(x, sender, &listflag))
        return;
    if (msg == gensym("attr_modified")) {
        if (!attrname->s_name[0])
            return;
        jinspector_redrawattribute(x, attrname, sender, listflag);
        if (attrname == gensym("fontname") || attrname == gensym("fontsize"))
            jinspector_updatefonttarget(x);
        // Turning parameters on or off makes the controller look at the selection again, unless
        // singleowner is set. The call is deferred, so it runs after this notification and not in
        // the middle of it.
        if (attrname == gensym("parameter_enable") && x->controller && !x->singleowner)
            if (method recheck = object_getmethod(x->controller, gensym("forcecheckselection")))
                defer_low(x->controller, recheck, nullptr, 0, nullptr);
        // A change counts as recent only when the inspector has a controller.
        if (x->controller)
            jinspector_addrecent(nullptr, sender, attrname, object_attr_jboxattr(sender, attrname));
    } else if (msg == gensym("free")) {
        // The whole view is emptied, not one row: a row reads from the first object of its list,
        // and that may be the one going away. The sender is then detached and taken out of the
        // list it was found in, so nothing reads from it later.
        if (x->dv)
            jdataview_clear(x->dv);
        object_detach_byptr(&x->box.b_ob, sender);
        objectlist_remove(listflag ? x->inspectees : x->inner, sender);
    } else if (msg == gensym("attr_setdisabled")) {
        t_attreditor *row = zov::inspector::findRow(x, attrname);
        // The data view asks for enabled where the attribute says disabled, hence the inversion.
        if (row && row->visible && x->dv)
            jdataview_enablerow(x->dv, reinterpret_cast<t_rowref>(row), object_attr_getdisabled(sender, attrname) ? 0 : 1);
    } else if (msg == gensym("attr_setinvisible")) {
        // Works in both directions. An attribute that has become inspectable and has no row gets
        // one, and a row whose attribute is no longer inspectable is dropped; when row and
        // attribute already agree nothing happens.
        t_attreditor *row = zov::inspector::findRow(x, attrname);
        if (!row && object_attr_inspectable(sender, attrname))
            addVisibleRow(x, listflag ? x->inspectees : x->inner, attrname, listflag ? 0 : 1);
        else if (row && !object_attr_inspectable(sender, attrname))
            zov::inspector::dropRow(x, row);
    }
}

// A name that already has a row is passed over, so a repeated message adds nothing. The new row
// belongs to the inspected list, not the inner one.
void attrAdded(t_jinspector *x, t_symbol *name)
{
    if (name && !zov::inspector::findRow(x, name) && x->inspectees)
        addVisibleRow(x, x->inspectees, name, 0);
}

// findRow answers null for a null or unknown name, so such a message has no effect.
void attrDeleted(t_jinspector *x, t_symbol *name)
{
    if (t_attreditor *row = zov::inspector::findRow(x, name))
        zov::inspector::dropRow(x, row);
}

// Each patcher view that opens is passed to the data view together with the box; freeView reports
// the same view when it closes.
void newView(t_jinspector *x, t_object *view)
{
    if (x->dv)
        jdataview_patchervis(x->dv, view, &x->box.b_ob);
}

void freeView(t_jinspector *x, t_object *view)
{
    if (x->dv)
        jdataview_patcherinvis(x->dv, view);
}

// The default is given as text and parsed by the class, so it is written as it would be typed,
// "160." for instance.
void addDoubleAttr(t_class *c, const char *name, long offset, const char *def)
{
    class_addattr(c, attr_offset_new(name, gensym("float64"), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "default", gensym("float64"), 0, def);
}

void addCharAttr(t_class *c, const char *name, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "default", gensym("char"), 0, "0");
}

void addAttributes(t_class *c)
{
    // The data view can be read through this attribute but not set, by message or from code; it
    // belongs to the inspector.
    class_addattr(c, attr_offset_new("dv", gensym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_jinspector, dv)));
    addCharAttr(c, "autosize", offsetof(t_jinspector, autosize));
    addCharAttr(c, "boxtarget", offsetof(t_jinspector, boxtarget));
    addCharAttr(c, "attrvisible", offsetof(t_jinspector, attrvisible));
    // Closed to messages but open to code, which is how the dictionary's "inspectees" entry
    // reaches setInspectees during construction.
    class_addattr(c, attribute_new("inspectees", gensym("atom"), ATTR_SET_OPAQUE_USER, zov::asMethod(&getInspectees),
                                   zov::asMethod(&setInspectees)));
    class_addattr(c, attr_offset_array_new("brgba", gensym("float64"), 4, 0, nullptr, zov::asMethod(&setColour), 0,
                                           offsetof(t_jinspector, brgba)));
    class_addattr(c, attr_offset_array_new("frgba", gensym("float64"), 4, 0, nullptr, zov::asMethod(&setColour), 0,
                                           offsetof(t_jinspector, frgba)));
    // These defaults repeat the numbers jinspector_new assigns. Change both together, or a new
    // inspector will start with widths other than its declared defaults.
    addDoubleAttr(c, "name_minwidth", offsetof(t_jinspector, name_minwidth), "100.");
    addDoubleAttr(c, "name_maxwidth", offsetof(t_jinspector, name_maxwidth), "550.");
    addDoubleAttr(c, "name_width", offsetof(t_jinspector, name_width), "160.");
    addDoubleAttr(c, "attrname_minwidth", offsetof(t_jinspector, attrname_minwidth), "60.");
    addDoubleAttr(c, "attrname_maxwidth", offsetof(t_jinspector, attrname_maxwidth), "450.");
    addDoubleAttr(c, "attrname_width", offsetof(t_jinspector, attrname_width), "120.");
    addDoubleAttr(c, "value_minwidth", offsetof(t_jinspector, value_minwidth), "100.");
    addDoubleAttr(c, "value_maxwidth", offsetof(t_jinspector, value_maxwidth), "450.");
    addDoubleAttr(c, "value_width", offsetof(t_jinspector, value_width), "180.");
    addDoubleAttr(c, "rowheight", offsetof(t_jinspector, rowheight), "24.");
    class_addattr(c, attr_offset_new("clueclass", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_jinspector, clueclass)));
    addCharAttr(c, "cluelookupattr", offsetof(t_jinspector, cluelookupattr));
    addCharAttr(c, "showsaveable", offsetof(t_jinspector, showsaveable));
    addCharAttr(c, "objtype", offsetof(t_jinspector, objtype));
    class_addattr(c, attr_offset_new("top_inset", gensym("long"), 0, nullptr, zov::asMethod(&setInset),
                                     offsetof(t_jinspector, top_inset)));
    class_addattr(c, attr_offset_new("bottom_inset", gensym("long"), 0, nullptr, zov::asMethod(&setInset),
                                     offsetof(t_jinspector, bottom_inset)));
    addCharAttr(c, "savelasttab", offsetof(t_jinspector, savelasttab));
    class_addattr(c, attr_offset_new("controller", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(t_jinspector, controller)));
    addCharAttr(c, "modal", offsetof(t_jinspector, modal));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontsize", "default", gensym("float64"), 0, "10.");
}

} // namespace

namespace zov::inspector {

t_attreditor *findRow(t_jinspector *x, t_symbol *name)
{
    if (!x || !x->rows || !name)
        return nullptr;
    auto &rows = rowsOf(x);
    // Uses find and not the index operator, which would leave an empty entry behind for each
    // unknown name.
    auto found = rows.find(name->s_name);
    return found == rows.end() ? nullptr : found->second;
}

// Keeps one row per name, the last one stored. An earlier row of that name leaves the data view
// before it is freed, so the view never refers to freed memory.
void storeRow(t_jinspector *x, t_attreditor *row)
{
    // A name seen for the first time gets a null slot here. As slot is a reference, the assignment
    // at the end writes into the table.
    auto &slot = rowsOf(x)[row->name->s_name];
    // Storing the same row again must not free it, hence the second test.
    if (slot && slot != row) {
        if (x->dv && slot->visible)
            jdataview_deleterow(x->dv, reinterpret_cast<t_rowref>(slot));
        attreditor_free(slot);
    }
    slot = row;
}

// The order is fixed: the view lets go of the row, the table entry is erased while the row's name
// can still be read, and only then is the row freed.
void dropRow(t_jinspector *x, t_attreditor *row)
{
    if (x->dv && row->visible)
        jdataview_deleterow(x->dv, reinterpret_cast<t_rowref>(row));
    rowsOf(x).erase(row->name->s_name);
    attreditor_free(row);
}

// The controller is held as a bare pointer, so it is checked alive before its inspector is read.
// Callers must expect null.
t_jinspector *ownersInspector(t_jinspector *x)
{
    if (!x->controller || !zov::live_object_contains(x->controller))
        return nullptr;
    return reinterpret_cast<t_inspectorowner *>(x->controller)->inspector;
}

} // namespace zov::inspector

extern "C" {

// Builds the inspector in a strict order: starting values, dictionary, the first object's
// customization, data view, rows, visible columns, sorting. Each step reads what the ones before
// it stored.
t_jinspector *jinspector_new(t_symbol *, long argc, t_atom *argv)
{
    jinspector_boxclass();
    t_dictionary *d = nullptr;
    // The box's dictionary comes as the first atom. It is examined before anything is allocated,
    // so a call without an "inspectees" entry returns null with nothing to undo.
    auto *peek = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_dictionary *>(atom_getobj(argv))
                                                                       : nullptr;
    if (!peek || !dictionary_hasentry(peek, gensym("inspectees")))
        return nullptr;
    auto *x = reinterpret_cast<t_jinspector *>(
        zov::toolkitboxes::newWidgetBox(g_inspectorClass, argc, argv, &d, inspectorBoxFlags));
    if (!x)
        return nullptr;
    // The tables must exist before any row is looked up or stored, so they are made ahead of the
    // steps that can lead to rows.
    x->rows = new zov::inspector::RowTable;
    x->categories = new zov::inspector::CategoryTable;
    x->untitled = 1;
    x->filtertext = gensym("");
    x->category = gensym("");
    x->clueclass = gensym("inspector");
    x->view = -1;
    // Set before attr_dictionary_process, so that entries in the dictionary override them.
    x->name_minwidth = 100, x->name_maxwidth = 550, x->name_width = 160;
    x->attrname_minwidth = 60, x->attrname_maxwidth = 450, x->attrname_width = 120;
    x->value_minwidth = 100, x->value_maxwidth = 450, x->value_width = 180;
    x->rowheight = 24;
    x->brgba = {0.2, 0.2, 0.2, 1};
    x->frgba = {0.24, 0.24, 0.24, 1};
    x->selectedrow = rgbaOf(zov::toolkit::interfaceColour("inspector_selectedrow", juce::Colour(0xff3d5a80)));
    attr_dictionary_process(x, d);
    // The first inspected object may adjust the inspector here, while the data view does not exist
    // yet and will still pick up the changes.
    if (t_object *first = objectlist_getfirst(x->inspectees))
        if (object_getmethod(first, gensym("inspector_customize")))
            object_method(first, gensym("inspector_customize"), x);
    makeDataView(x);
    jinspector_initialize(x);
    showColumns(x);
    if (x->dv)
        jdataview_sort(x->dv, gensym("name"), 1);
    jbox_ready(&x->box);
    // The inspector attaches to itself, and the first branch of inspectorNotify lives on that.
    // Done last, so changes made during construction do not arrive through this attachment.
    object_attach_byptr_register(x, x, gensym("box"));
    return x;
}

// Makes one row for each attribute the inspected objects share, and for boxes also for those their
// inner objects share. Rows reach the data view only at the end, when it is settled which of them
// stay. Without an inspected object there are no rows.
void jinspector_initialize(t_jinspector *x)
{
    t_object *first = objectlist_getfirst(x->inspectees);
    if (!first)
        return;
    t_objectlist *inner = nullptr;
    // The first object decides for the whole list whether inner objects are looked at: it must be
    // a box with b_flag17 clear.
    if (class_is_box(object_class(first)) && !reinterpret_cast<t_jbox *>(first)->b_flag17) {
        inner = objectlist_fromboxobjectlist(x->inspectees);
        // Equal lists mean there are no separate inner objects, and a second set of rows would
        // only repeat the first.
        if (objectlist_same(inner, x->inspectees)) {
            objectlist_free(inner);
            inner = nullptr;
        }
    }
    long innerCount = 0;
    if (inner) {
        long count = 0;
        t_symbol **names = nullptr;
        objectlist_getcommonobjattributes(inner, &count, &names);
        for (long i = 0; i < count; i++)
            if (attreditor_new(x, inner, names[i], 1, 1))
                innerCount++;
        sysmem_freeptr(names);
    }
    long count = 0;
    t_symbol **names = nullptr;
    objectlist_getcommonboxattributes(x->inspectees, &count, &names);
    long made = 0;
    for (long i = 0; i < count; i++)
        if (attreditor_new(x, x->inspectees, names[i], 1, 0))
            made++;
    // The array of names is freed here; the symbols in it are not, and the rows go on using them.
    sysmem_freeptr(names);
    if (made > 0) {
        jinspector_collectcategories(x);
        jinspector_analyzeattributes(x);
        objectlist_attach(x->inspectees, &x->box.b_ob);
    }
    // The inner list is kept only when both kinds of rows were made. With innerCount 3 and made 0,
    // for example, the three inner rows are freed below and then the list.
    if (inner && innerCount > 0 && made > 0) {
        objectlist_free(x->inner);
        x->inner = inner;
        objectlist_attach(inner, &x->box.b_ob);
    } else if (inner) {
        /* Rows of the inner objects point at this list; with none kept it goes with them. */
        for (auto it = zov::inspector::rowsOf(x).begin(); it != zov::inspector::rowsOf(x).end();)
            if (it->second->list == inner) {
                attreditor_free(it->second);
                // erase invalidates the iterator but returns the next one, which is why the step
                // forward is taken only in the other branch.
                it = zov::inspector::rowsOf(x).erase(it);
            } else {
                ++it;
            }
        objectlist_free(inner);
    }
    if (x->dv)
        for (auto &entry : zov::inspector::rowsOf(x))
            jdataview_addrow(x->dv, reinterpret_cast<t_rowref>(entry.second));
}

// Only the value cell is redrawn, and only for a row that is in the view.
void jinspector_redrawattribute(t_jinspector *x, t_symbol *attrname, t_object *, long)
{
    t_attreditor *row = zov::inspector::findRow(x, attrname);
    if (row && row->visible && x->dv)
        jdataview_redrawcell(x->dv, gensym("value"), reinterpret_cast<t_rowref>(row));
}

// The inspected list is searched first, so an object in both lists counts as inspected. When the
// answer is 0, listflag is left untouched and holds whatever the caller put there.
long jinspector_isclient(t_jinspector *x, t_object *o, long *listflag)
{
    if (objectlist_contains(x->inspectees, o)) {
        if (listflag)
            *listflag = 1;
        return 1;
    }
    if (objectlist_contains(x->inner, o)) {
        if (listflag)
            *listflag = 0;
        return 1;
    }
    return 0;
}

void jinspector_boxclass(void)
{
    // Makes repeated calls harmless, so jinspector_new can call this each time.
    if (g_inspectorClass)
        return;
    attreditor_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("inspector", zov::asMethod(&inspectorMake),
                                                   zov::asMethod(&inspectorFree), sizeof(t_jinspector), 0x142000);
    if (!c)
        return;
    addAttributes(c);
    class_addmethod(c, zov::asMethod(&inspectorNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&attrAdded), "attr_added", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&attrDeleted), "attr_deleted", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&newView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&freeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    zov::inspector::installInspectorCells(c);
    zov::inspector::installInspectorEdits(c);
    zov::inspector::installInspectorViews(c);
    class_register(gensym("box"), c);
    // Set only once the class is complete and registered. If the class could not be made the
    // pointer stays null, and the next call tries again.
    g_inspectorClass = c;
}

} // extern "C"
