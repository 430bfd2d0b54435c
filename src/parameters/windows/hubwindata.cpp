/* The Parameters window's table box: its class, the column table, creation with its data view,
   the rows and the hub's notifications. The cells' answers are in hubwindatacells.cpp, the
   edits, sorting and the tool column in hubwindataedits.cpp.

   The hub tells "param_modify" on whatever thread changed the attribute: a host thread
   automating a parameter with deferral off reaches here too. Such a notice is carried to the
   main thread as atoms and acted on only when the box and the parameter are still alive and
   the parameter is still one of the table's rows. */
#include "parameters/windows/hubwindata.h"

#include <cstring>
#include <vector>

#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/translationlookup.h"
#include "toolkit/dataview/dataview.h"
#include "view/toolwindows.h"
#include "zov/deferred.h"
#include "zov/dictionaryattributes.h"
#include "zov/jfont.h"
#include "zov/registration.h"

namespace zov::paramwindows {

using EK = EditKind;

// Returns a reference to a function-local static, so the list and its strings stay valid for the
// life of the program. The same order drives column creation in param_hub_windata_initdataview and
// message registration in installWindataCells, so a column added here reaches both.
const std::initializer_list<ColumnSpec> &columnSpecs()
{
    // The fields follow ColumnSpec's order. The "Name" row, for example, reads: width 100, no
    // minimum, maximum 200, a text cell, not numeric, not hideable, shown at first, coloured by
    // getcelltextcolor, edited as atoms. A setvalue message name is also derived from each key, so
    // a new key needs a method for it.
    static const std::initializer_list<ColumnSpec> table = {
        {"tool", "", 21, 21, 21, CellMenu, false, false, true, false, EK::Action},
        {"parameter_order", "#", 30, 0, 0, CellText, true, true, true, true, EK::Integer},
        {"parameter_mapping_index", "Map#", 40, 0, 0, CellText, true, true, false, false, EK::Integer},
        {"parameter_linknames", "L", 20, 20, 20, CellCheckBox, true, true, true, false, EK::Integer},
        {"parameter_longname", "Name", 100, 0, 200, CellText, false, false, true, true, EK::Atoms},
        {"parameter_scriptname", "Scripting Name", 100, 0, 0, CellText, false, true, false, true, EK::Atoms},
        {"parameter_shortname", "Short Name", 80, 0, 0, CellText, false, true, true, true, EK::Atoms},
        {"parameter_type", "Type", 50, 0, 0, CellMenu, false, true, true, true, EK::Menu},
        {"parameter_range", "Range", 60, 0, 0, CellText, false, true, true, true, EK::Atoms},
        {"parameter_modmode", "Mod Mode", 80, 0, 0, CellMenu, false, true, true, true, EK::Menu},
        {"parameter_modrange", "Mod Range", 80, 0, 0, CellText, false, true, true, true, EK::Atoms},
        {"parameter_invisible", "Visibility", 70, 0, 0, CellMenu, false, true, true, true, EK::Menu},
        {"parameter_unitstyle", "Unit Style", 70, 0, 0, CellMenu, false, true, true, true, EK::Menu},
        {"parameter_units", "Custom Units", 70, 0, 0, CellText, false, true, false, true, EK::Symbol},
        {"parameter_exponent", "Exponent", 60, 0, 0, CellText, false, true, true, true, EK::Float},
        {"parameter_steps", "Steps", 0, 0, 0, CellText, true, true, true, true, EK::Integer},
        {"parameter_speedlim", "Speedlim", 0, 0, 0, CellText, true, true, true, true, EK::Float},
        {"parameter_defer", "D", 20, 20, 20, CellCheckBox, true, true, true, false, EK::Integer},
        {"parameter_initial_enable", "I", 20, 20, 20, CellCheckBox, true, true, true, false, EK::Integer},
        {"parameter_initial", "Initial Value", 80, 0, 0, CellText, true, true, true, true, EK::Atoms},
        {"parameter_lval", "Lin Value", 70, 0, 0, CellText, true, true, false, true, EK::Float},
        {"parameter_mval", "Value", 100, 0, 0, CellText, true, true, true, true, EK::Atoms},
    };
    return table;
}

// A linear search by text over the column table. Null comes back both for a null symbol and for a
// name that is no column, so callers must test the result before reading it.
const ColumnSpec *columnSpec(t_symbol *column)
{
    if (!column)
        return nullptr;
    for (const ColumnSpec &c : columnSpecs())
        if (!std::strcmp(c.key, column->s_name))
            return &c;
    return nullptr;
}

// The stem goes into message names both when the columns are made and when the methods are
// installed, so both sides must take it from here or the data view's messages find no method.
const char *shortName(const ColumnSpec &c)
{
    // sizeof counts the closing zero, hence the - 1: the prefix is 10 characters.
    // "parameter_order" gives "order", while "tool" lacks the prefix and comes back whole.
    constexpr size_t prefix = sizeof "parameter_" - 1;
    return std::strncmp(c.key, "parameter_", prefix) ? c.key : c.key + prefix;
}

// Takes any address, even that of a freed object, because nothing is read through it until the
// live-object table has confirmed it.
bool liveParameter(const void *p)
{
    /* Asked for every cell painted: the class is compared by its record, found once it exists. */
    static t_class *paramClass = nullptr;
    // The lookup is repeated as long as it finds nothing, since the class may not be registered at
    // the first call. Until then the answer is false for any pointer.
    if (!paramClass)
        paramClass = class_findbyname(gensym("nobox"), gensym("param_object"));
    // The order matters: object_class reads the object's memory, so live_object_contains must have
    // accepted the address first. The class test then rejects a different live object that sits at
    // the same address.
    return p && paramClass && zov::live_object_contains(p) && object_class(const_cast<void *>(p)) == paramClass;
}

// The usual way from a data view row to a parameter. The row reference is the parameter's own
// address, so once it proves live a cast is enough.
t_param_object *rowParameter(const void *row)
{
    return liveParameter(row) ? static_cast<t_param_object *>(const_cast<void *>(row)) : nullptr;
}

} // namespace zov::paramwindows

namespace {

using namespace zov::paramwindows;

// Null until param_hub_windata_initclass has finished. The constructor refuses to run without it,
// and deferredAttributeChange compares a box's class with it.
t_class *g_windataClass = nullptr; /* made once on the main thread */

t_symbol *dataSym(const char *s) { return gensym(s); }

// Only compares the address and does not read the parameter, so it says nothing about whether the
// parameter is alive.
bool hasRow(t_param_hub_windata *x, t_param_object *p)
{
    if (!x->dv)
        return false;
    void *section = nullptr;
    // The row is turned into an index and back again. Only when the round trip returns the same
    // address does it count as present, so an index that belongs to another row is not taken for a
    // match.
    const long index = jdataview_row2id(x->dv, reinterpret_cast<t_rowref>(p), &section);
    return index >= 0 && jdataview_id2row(x->dv, section, index) == reinterpret_cast<t_rowref>(p);
}

// Gives the "numeric" argument of param_hub_windata_enable_cells: 1 for types numbered below Blob,
// 0 for Blob and those after it.
long numericFor(t_param_object *p) { return p->type < PARAM_TYPE_BLOB ? 1 : 0; }

// A parameter whose bogus field is nonzero keeps its row but is shown disabled. Callers must
// already have checked that p is live and dv is not null.
void enableRow(t_param_hub_windata *x, t_param_object *p)
{
    jdataview_enablerow(x->dv, reinterpret_cast<t_rowref>(p), p->bogus == 0 ? 1 : 0);
}

// Sorts again only when the changed attribute is the one the table is sorted by, since other
// changes cannot move a row. The names are compared as pointers, which works because symbols are
// interned.
void resortIfSortedBy(t_param_hub_windata *x, t_symbol *attribute)
{
    const long id = jdataview_getsortcolumn(x->dv);
    if (id > 0 && jdataview_id2colname(x->dv, id) == attribute)
        jdataview_resort(x->dv);
}

// Recomputes the cell states of the whole table. It runs when the data view reports a visibility
// change, because the automapping cells are worked out only while their column shows.
void enableEveryRow(t_param_hub_windata *x)
{
    long count = 0;
    t_rowref *rows = nullptr;
    // The view hands back an array that this function must release, hence the sysmem_freeptr after
    // the loop.
    jdataview_getallrows(x->dv, &count, &rows);
    // A row can outlive its parameter for a while, so each one is checked before its type is read.
    for (long i = 0; i < count; ++i)
        if (liveParameter(rows[i])) {
            auto *p = static_cast<t_param_object *>(rows[i]);
            param_hub_windata_enable_cells(x->dv, p, numericFor(p));
        }
    sysmem_freeptr(rows);
}

/* A parameter's attribute changed: on the main thread, with the parameter live and a row. */
void attributeChanged(t_param_hub_windata *x, t_param_object *p, t_symbol *attribute)
{
    // The hub also reports parameters that this table does not list, and dv stays null if the view
    // could not be made. Both cases end here.
    if (!x->dv || !attribute || !hasRow(x, p))
        return;
    const char *name = attribute->s_name;
    if (!std::strcmp(name, "parameter_bogus")) {
        enableRow(x, p);
    } else if (!std::strcmp(name, "parameter_linknames")) {
        // The name's text has not changed, but its colour has: getCellTextColor tints the long
        // name by the linknames field.
        jdataview_redrawcell(x->dv, dataSym("parameter_longname"), reinterpret_cast<t_rowref>(p));
    } else if (!std::strcmp(name, "parameter_type") || !std::strcmp(name, "parameter_modmode") ||
               !std::strcmp(name, "parameter_initial_enable") || !std::strcmp(name, "parameter_unitstyle")) {
        // These four settings are inputs of cellsEnabled, so a change to one can switch other
        // cells. Setting the unit style to Custom, for example, enables the "Custom Units" cell.
        param_hub_windata_enable_cells(x->dv, p, numericFor(p));
    } else if (!std::strcmp(name, "parameter_invisible")) {
        // Passing 0 turns off the cells that need a numeric row, such as range, steps and value.
        // The type, initial value and automapping cells do not depend on that argument.
        param_hub_windata_enable_cells(x->dv, p, 0);
    } else {
        jdataview_redrawcell(x->dv, attribute, reinterpret_cast<t_rowref>(p));
    }
    // Comes last, whichever branch ran, because the new value may belong at another place in the
    // sort order.
    resortIfSortedBy(x, attribute);
}

/* Carried from another thread: the box, the parameter and the attribute's name. */
void deferredAttributeChange(void *, t_symbol *, short argc, t_atom *argv)
{
    // The three atoms read below are the ones windataNotify packs, in the same order: box,
    // parameter, attribute name.
    if (argc < 3)
        return;
    auto *x = static_cast<t_param_hub_windata *>(atom_getobj(argv));
    auto *p = static_cast<t_param_object *>(atom_getobj(argv + 1));
    // Time has passed since the notice was sent, so either object may be gone or its address
    // reused. Each is looked up among the live objects before its class is read, and the box must
    // still be of this class.
    if (!zov::live_object_contains(x) || object_class(&x->box.b_ob) != g_windataClass || !liveParameter(p))
        return;
    attributeChanged(x, p, atom_getsym(argv + 2));
}

// Receives notices from the hub and from the data view. "param_modify" is handled first because it
// may arrive on any thread; the messages after it are acted on only on the main thread.
t_zov_err windataNotify(t_param_hub_windata *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Interned once, at the first notice, so that later messages are matched by pointer.
    static t_symbol *const add = dataSym("param_add"), *const remove = dataSym("param_remove"),
                           *const modify = dataSym("param_modify"), *const freed = dataSym("free"),
                           *const visibility = dataSym("visibilitychanged");
    // For this message data points to two atoms: the parameter object and the name of the changed
    // attribute.
    if (msg == modify && data) {
        auto *words = static_cast<t_atom *>(data);
        auto *p = static_cast<t_param_object *>(atom_getobj(words));
        t_symbol *attribute = atom_getsym(words + 1);
        // Off the main thread nothing is read from the parameter or the view. The pointers are
        // only packed into atoms, and the liveness checks wait until deferredAttributeChange runs.
        if (!systhread_ismainthread()) {
            t_atom carried[3];
            atom_setobj(carried, x);
            atom_setobj(carried + 1, p);
            atom_setsym(carried + 2, attribute);
            defer_low(nullptr, zov::asMethod(&deferredAttributeChange), modify, 3, carried);
        } else if (liveParameter(p)) {
            attributeChanged(x, p, attribute);
        }
        return ZOV_ERR_NONE;
    }
    // The messages below change the table's rows or attachments, so on another thread they are
    // ignored.
    if (!systhread_ismainthread())
        return ZOV_ERR_NONE;
    if (msg == add && liveParameter(data) && x->dv) {
        auto *p = static_cast<t_param_object *>(data);
        // A parameter that is already listed is left as it is, so a repeated "param_add" makes no
        // second row.
        if (hasRow(x, p))
            return ZOV_ERR_NONE;
        // The row must exist before it or its cells can be enabled, and the sort comes last so
        // that the new row moves to its place.
        jdataview_addrow(x->dv, reinterpret_cast<t_rowref>(p));
        enableRow(x, p);
        param_hub_windata_enable_cells(x->dv, p, numericFor(p));
        jdataview_resort(x->dv);
    } else if (msg == remove && data && x->dv) {
        /* The parameter may be going: only its address is used. */
        jdataview_deleterow(x->dv, static_cast<t_rowref>(data));
    } else if (msg == visibility && sender == x->dv) {
        // Showing the "Map#" column is the case that matters: while it is hidden its cells are
        // marked disabled without asking the owner, so the states have to be worked out afresh.
        enableEveryRow(x);
    } else if (msg == freed && sender) {
        // Drops the attachment to a sender that is going away, so that none is left to a freed
        // object.
        object_detach_byptr(x, sender);
    }
    return ZOV_ERR_NONE;
}

void *windataMake(t_symbol *s, long argc, t_atom *argv) { return param_hub_windata_new(s, argc, argv); }

// The data view draws inside this box, so each patcher view that opens on the box is passed on to
// it. freeView undoes this.
void newView(t_param_hub_windata *x, t_object *view)
{
    if (x->dv)
        jdataview_patchervis(x->dv, view, &x->box.b_ob);
}

/* The window object forgets the view before it goes. */
void freeView(t_param_hub_windata *x, t_object *view)
{
    object_notify(x, dataSym("freepatcherview"), view);
    if (x->dv)
        jdataview_patcherinvis(x->dv, view);
}

/* The data view's sizing question: the table takes what the flags give it of the container. */
long containerSizeChange(t_param_hub_windata *, long *width, long *height, long right, long bottom, long containerWidth,
                         long containerHeight)
{
    // A dimension whose flag is zero keeps the value it came in with. With right set, bottom clear
    // and a container of 640 by 480, only the width becomes 640.
    if (right && width)
        *width = containerWidth;
    if (bottom && height)
        *height = containerHeight;
    return 1;
}

// One setter serves the three colour attributes and finds its target by the attribute's name. Any
// name other than "brgba" and "frgba" means selectcolor, so a fourth colour would need its own
// case.
t_zov_err setColour(t_param_hub_windata *x, t_object *attr, long argc, t_atom *argv)
{
    t_symbol *name = attr_getname(reinterpret_cast<t_attr *>(attr));
    t_jrgba *target = name == dataSym("brgba") ? &x->brgba : name == dataSym("frgba") ? &x->frgba : &x->selectcolor;
    double *parts[4] = {&target->red, &target->green, &target->blue, &target->alpha};
    // A short list changes only the leading components: two atoms set red and green and leave blue
    // and alpha. Atoms after the fourth are ignored.
    for (long i = 0; i < 4 && i < argc; i++)
        *parts[i] = atom_getfloat(argv + i);
    // The view has to be told about a new selection colour. While the constructor processes the
    // dictionary dv is still null, and param_hub_windata_initdataview passes the colour on later.
    if (x->dv && target == &x->selectcolor)
        jdataview_setselectcolor(x->dv, &x->selectcolor);
    jbox_redraw(&x->box);
    return ZOV_ERR_NONE;
}

t_zov_err setRowHeight(t_param_hub_windata *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_NONE;
    const double h = atom_getfloat(argv);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too. A
    // rejected height leaves the old one in place and reports no error.
    if (!(h >= 1.0 && h <= 1000.0))
        return ZOV_ERR_NONE;
    x->rowheight = h;
    // The view gets whole pixels while the field keeps the fraction: 18.7 is stored as 18.7 and
    // applied as 18.
    if (x->dv)
        jdataview_setrowheight(x->dv, static_cast<double>(static_cast<long>(h)));
    return ZOV_ERR_NONE;
}

// The offset must point at a t_jrgba, whose four doubles are exposed as one array of four float64
// values. Setting the attribute goes through setColour.
void addColourAttr(t_class *c, const char *name, long offset, const char *def)
{
    class_addattr(c, attr_offset_array_new(name, dataSym("float64"), 4, 0, nullptr, zov::asMethod(&setColour), 0, offset));
    class_attr_addattr_parse(c, name, "paint", dataSym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "default", dataSym("float64"), 0, def);
}

} // namespace

extern "C" {

t_param_hub_windata *param_hub_windata_new(t_symbol *, long count, t_atom *atoms)
{
    // Creates the class on first use, so the box can be made without a separate set-up call.
    param_hub_windata_initclass();
    t_dictionary *d = object_dictionaryarg(count, atoms);
    if (!d || !g_windataClass)
        return nullptr;
    auto *x = static_cast<t_param_hub_windata *>(object_alloc(g_windataClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 71, count, atoms) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // dv must be null before the dictionary is processed, because the attribute setters test it to
    // decide whether there is a view to update.
    x->dv = nullptr;
    x->tool_layout = nullptr;
    x->brgba = {1, 1, 1, 1};
    x->frgba = {0.95, 0.95, 0.95, 1};
    x->selectcolor = {0.57, 0.54, 0.31, 1};
    x->rowheight = 18;
    // Runs between the defaults and the view's creation: saved attributes override the values
    // above, and param_hub_windata_initdataview then reads the final row height and selection
    // colour.
    attr_dictionary_process(x, d);
    param_hub_windata_initdataview(x);
    jbox_ready(&x->box);
    return x;
}

void param_hub_windata_free(t_param_hub_windata *x)
{
    if (x->dv) {
        // The order is detach, clear the client, free. After the first two steps the view has no
        // link left through which it could notify or question a box that is being torn down.
        object_detach_byptr(x, x->dv);
        jdataview_setclient(x->dv, nullptr);
        object_free(x->dv);
    }
    x->dv = nullptr;
    if (x->tool_layout)
        jtextlayout_destroy(x->tool_layout);
    x->tool_layout = nullptr;
    jbox_free(&x->box);
}

// Needs the box's colours and row height to be set already. If no view can be made, dv stays null
// and the box lives on without a table, which is why the other functions test dv.
void param_hub_windata_initdataview(t_param_hub_windata *x)
{
    t_object *dv = jdataview_new();
    if (!dv)
        return;
    x->dv = dv;
    jdataview_setclient(dv, &x->box.b_ob);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    jdataview_setcustomselectcolor(dv, 1);
    jdataview_setselectcolor(dv, &x->selectcolor);
    jdataview_setrowheight(dv, static_cast<double>(static_cast<long>(x->rowheight)));
    jdataview_setcolumnheaderheight(dv, 20);
    jdataview_setcolumnheadercluemsg(dv, dataSym("columnclue"));
    for (const ColumnSpec &spec : columnSpecs()) {
        t_object *c = jdataview_addcolumn(dv, dataSym(spec.key), nullptr, 1);
        // A column that could not be made is skipped and the rest of the table is still built.
        if (!c)
            continue;
        jcolumn_setlabel(c, spec.label[0] ? gensym_tr(spec.label) : dataSym(""));
        if (spec.minimum)
            jcolumn_setminwidth(c, spec.minimum);
        if (spec.maximum)
            jcolumn_setmaxwidth(c, spec.maximum);
        if (spec.width)
            jcolumn_setwidth(c, spec.width);
        if (spec.numeric)
            jcolumn_setnumeric(c, 1);
        if (spec.hideable)
            jcolumn_sethideable(c, 1);
        if (!spec.shown)
            jcolumn_setvisible(c, 0);
        if (spec.textcolor)
            jcolumn_setcelltextcolormsg(c, dataSym("getcelltextcolor"));
        jcolumn_setcellcluemsg(c, dataSym("cellclue"));
        // The tool column holds actions and has no value to sort by, so it alone is not sortable.
        jcolumn_setsortable(c, spec.edit != EK::Action ? 1 : 0);
        char message[64];
        // Forms names such as "order_rowcomponent". The longest stem, "initial_enable", gives 27
        // characters, well within the 64. The name must match the one installWindataCells
        // registers.
        std::snprintf(message, sizeof message, "%s_rowcomponent", shortName(spec));
        jcolumn_setrowcomponentmsg(c, dataSym(message));
        std::snprintf(message, sizeof message, "%s_setvalue", shortName(spec));
        jcolumn_setvaluemsg(c, dataSym(message), nullptr, nullptr);
        if (spec.edit == EK::Action)
            jcolumn_setcustompaint(c, dataSym("tool_paint"));
        // This column is sorted by the box's own "order_sort" method instead of the view's
        // comparison.
        if (!std::strcmp(spec.key, "parameter_order"))
            jcolumn_setcustomsort(c, dataSym("order_sort"));
    }
    jdataview_setautosizerightcolumn(dv, 1);
    // Attaching is what brings the view's "visibilitychanged" to windataNotify. If registering and
    // attaching in one step fails, the view is registered under a unique name and attached
    // separately.
    if (object_attach_byptr_register(x, dv, dataSym("nobox")) != ZOV_ERR_NONE) {
        object_register(dataSym("nobox"), symbol_unique(), dv);
        object_attach_byptr(x, dv);
    }
}

// For filling the table in bulk: the rows go to the view in one call, where "param_add" handles a
// single parameter.
void param_hub_windata_addsomerows(t_param_hub_windata *x, long count, t_param_object **parameters)
{
    if (!x || !x->dv || count <= 0 || !parameters)
        return;
    std::vector<t_rowref> rows;
    rows.reserve(static_cast<size_t>(count));
    // Dead parameters and those already listed are left out first, so the loop after the insertion
    // can read every collected row without checking it again.
    for (long i = 0; i < count; ++i)
        if (liveParameter(parameters[i]) && !hasRow(x, parameters[i]))
            rows.push_back(reinterpret_cast<t_rowref>(parameters[i]));
    jdataview_addrows(x->dv, static_cast<long>(rows.size()), rows.data());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        auto *p = static_cast<t_param_object *>(*it);
        enableRow(x, p);
        // A disabled row does not need its cell states yet, so they are worked out only for
        // parameters that are not bogus.
        if (p->bogus == 0)
            param_hub_windata_enable_cells(x->dv, p, numericFor(p));
    }
}

void param_hub_windata_initclass(void)
{
    if (g_windataClass)
        return;
    t_class *c = class_new("param_hub_windata", zov::asMethod(&windataMake), zov::asMethod(&param_hub_windata_free),
                           sizeof(t_param_hub_windata), nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    // Marks the class as one whose constructor takes a dictionary, which param_hub_windata_new
    // fetches with object_dictionaryarg.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 8192);
    // These default texts repeat the values set in param_hub_windata_new. Change both together, or
    // a new box will differ from its declared defaults.
    addColourAttr(c, "brgba", offsetof(t_param_hub_windata, brgba), "1. 1. 1. 1.");
    addColourAttr(c, "frgba", offsetof(t_param_hub_windata, frgba), "0.95 0.95 0.95 1.");
    addColourAttr(c, "selectcolor", offsetof(t_param_hub_windata, selectcolor), "0.57 0.54 0.31 1.");
    class_addattr(c, attr_offset_new("rowheight", dataSym("float64"), 0, nullptr, zov::asMethod(&setRowHeight),
                                     offsetof(t_param_hub_windata, rowheight)));
    class_attr_addattr_parse(c, "rowheight", "default", dataSym("float64"), 0, "18");
    class_attr_addattr_parse(c, "patching_rect", "default", dataSym("atom"), 0, "0. 0. 200. 200.");
    class_addmethod(c, zov::asMethod(&windataNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&newView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&freeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&containerSizeChange), "containersizechange", ATOM_NOTCALLABLE, 0);
    // The two installers add the methods named by the columns' messages, so they must run before
    // the class is registered and used.
    installWindataCells(c);
    installWindataEdits(c);
    class_register(dataSym("box"), c);
    // Set last, so a failed class_new leaves it null: the constructor then returns null and a
    // later call tries again.
    g_windataClass = c;
}

} // extern "C"
