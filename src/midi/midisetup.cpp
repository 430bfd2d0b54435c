/* The MIDI Setup window: a locked patcher holding one "deviceviewer" box, a table with one
   "devdisplay" row per port of the registry (inputs, then outputs) where a port is switched on
   and off and given its abbreviation letter and channel offset.

   A row keeps its port's record; every use looks the record up in the registry's lists first,
   so a port deleted meanwhile (its row not yet taken out) is never touched. Menu choices are
   clamped to the letters 0 ("_") to 26 ("z") and the offsets 0 to 19 (times 16). */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "midi/sysmidi.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "toolkit/dataview/dataview.h"
#include "zov/deferred.h"
#include "zov/jgraphics.h"

/* Named, not anonymous: the program builds its files in batches. */
namespace zov::midi::setupwindow {

using zov::sym;

// The highest letter number, not a count of menu items: with 0 for no letter, the abbrev menu has
// 27 entries, 0 to 26.
constexpr long kLetters = 26;
// This one is a count, unlike the letters: the highest step is 19, which stands for an offset of
// 19 * 16 = 304.
constexpr long kOffsets = 20;

// One table row. The address of this object is itself the row handle given to the data view, so
// displayOf() needs no lookup, and the object must stay in place for as long as the table lists
// it.
struct t_devdisplay {
    t_object ob;
    // Borrowed from the registry and possibly stale. Compare it freely, but read through it only
    // after livePort() has returned it.
    t_midiport *port;
    t_object *viewer;
    char isinput;
    // Copied from the port's driver flags when the row is made, so a later change of the flags
    // does not reach the row.
    char style;
};

// The box object that answers the table's questions about its rows. The t_jbox must stay the first
// member, because the code casts between a plain object pointer and this type.
struct t_deviceviewer {
    t_jbox box;
    t_jrgba rowColour1, rowColour2, selectColour, textColour;
    t_object *dv;
    // Held by pointer because object_alloc gives memory without running C++ constructors;
    // viewerNew makes the vector and viewerFree deletes it. The vector owns the row objects and
    // also decides which row handles livePort() accepts.
    std::vector<t_devdisplay *> *rows;
    double rowHeight;
    t_sysmidi *registry;
    // The registry's own lists, looked at again on each use and not freed here.
    t_linklist *inports, *outports;
};

// Ties the window's patcher to its viewer. It attaches itself to the patcher and lives until the
// patcher reports that it is being freed.
struct t_midisetup {
    t_object ob;
    t_object *viewer;
    t_object *patcher;
};

t_class *g_displayClass = nullptr;
t_class *g_viewerClass = nullptr;
t_class *g_setupClass = nullptr;
// The single window record, or null when there is none. midisetup_show fills it and the class's
// "notify" method clears it.
t_midisetup *g_setup = nullptr;
t_deviceviewer *g_lastViewer = nullptr;
// Left, top, width and height for the next window. It outlives the window, so closing and opening
// again within a session keeps the place.
double g_rect[4] = {300, 100, 400, 400};

t_devdisplay *displayOf(t_rowref row) { return reinterpret_cast<t_devdisplay *>(row); }

// Compares addresses only and never reads through the port, so it can be asked about a port that
// has already been freed. The search is linear and runs for every cell request.
bool inList(t_linklist *list, t_midiport *port)
{
    if (!list || !port)
        return false;
    const t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i)
        if (linklist_getindex(list, i) == port)
            return true;
    return false;
}

/* The row's port, when the registry still lists it. */
t_midiport *livePort(t_deviceviewer *x, t_rowref row)
{
    // The handle is first looked for among the viewer's rows and only then read, since isinput
    // decides which registry list to search. Reversing these steps would read a row object that
    // may be gone.
    t_devdisplay *d = displayOf(row);
    if (!d || !x->rows || std::find(x->rows->begin(), x->rows->end(), d) == x->rows->end())
        return nullptr;
    return inList(d->isinput ? x->inports : x->outports, d->port) ? d->port : nullptr;
}

// Letter numbers start at 1: 1 gives "a", 3 gives "c" and 26 gives "z". Zero and anything out of
// range give "-", while the menu shows "_" for zero.
std::string letterOf(long abbrev)
{
    return abbrev >= 1 && abbrev <= kLetters ? std::string(1, static_cast<char>('a' + abbrev - 1)) : "-";
}

// A row without a live port, or a column not named here such as "enable", gives empty text. The
// offset is shown in full, so a port at 32 reads "32", whereas cellValue() gives its step, 2.
void cellText(t_deviceviewer *x, t_symbol *column, t_rowref row, char *buffer, long size)
{
    t_midiport *port = livePort(x, row);
    std::string text;
    if (port) {
        if (column == sym("kind"))
            text = str_tr(displayOf(row)->isinput ? "input" : "output");
        else if (column == sym("name"))
            text = port->p_name ? port->p_name->s_name : "";
        else if (column == sym("abbrev"))
            text = letterOf(port->p_abbrev);
        else if (column == sym("offset"))
            text = std::to_string(port->p_offset);
    }
    zov::toolkit::copyCellText(text, buffer, size);
}

// The count is the room in the array on entry and the number of values written on return, which is
// one or zero.
void cellValue(t_deviceviewer *x, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    t_midiport *port = livePort(x, row);
    if (!count || !values || *count < 1)
        return;
    if (port && column == sym("enable"))
        atom_setlong(values, port->p_enabled ? 1 : 0);
    else if (port && column == sym("abbrev"))
        atom_setlong(values, port->p_abbrev);
    else if (port && column == sym("offset"))
        atom_setlong(values, port->p_offset / 16);
    else {
        *count = 0;
        return;
    }
    *count = 1;
}

void cellMenu(t_deviceviewer *x, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
              long *current)
{
    // Cleared before any early return, so the caller never finds an unset pointer here.
    if (enabled)
        *enabled = nullptr;
    if (!count || !items)
        return;
    // The count comes in as the room for items and goes out as the number written. Zeroing it now
    // makes a vanished port or a column without a menu come out as an empty menu.
    const long room = *count;
    *count = 0;
    t_midiport *port = livePort(x, row);
    if (!port)
        return;
    if (column == sym("abbrev")) {
        // An item's position equals the stored letter number, which is why the port's abbreviation
        // can serve directly as the current item.
        for (long i = 0; i <= kLetters && i < room; ++i, ++*count)
            atom_setsym(items + i, gensym(i == 0 ? "_" : letterOf(i).c_str()));
        if (current)
            *current = std::clamp<long>(port->p_abbrev, 0, kLetters);
    } else if (column == sym("offset")) {
        // The items read 0, 16, 32 and so on to 304, and the position times 16 is the stored
        // offset.
        for (long i = 0; i < kOffsets && i < room; ++i, ++*count)
            atom_setlong(items + i, i * 16);
        // The division rounds down to a whole step: a stored offset of 40 gives 40 / 16 = 2, the
        // item "32".
        if (current)
            *current = std::clamp<long>(port->p_offset / 16, 0, kOffsets - 1);
    }
}

void rowColour(t_deviceviewer *x, t_rowref, long odd, t_jrgba *colour)
{
    if (colour)
        *colour = odd ? x->rowColour2 : x->rowColour1;
}

void textColour(t_deviceviewer *x, t_symbol *, t_rowref, t_jrgba *colour)
{
    if (colour)
        *colour = x->textColour;
}

// Reads the style kept in the row and not the port, so no registry lookup is needed. An unstyled
// row leaves the caller's value as it was.
void textStyle(t_deviceviewer *, t_symbol *, t_rowref row, long *style, long *)
{
    if (style && displayOf(row) && displayOf(row)->style)
        *style = 2;
}

void component(long kind, long option, long *c, long *o)
{
    if (c)
        *c = kind;
    if (o)
        *o = option;
}

void enableComponent(t_deviceviewer *, t_symbol *, t_rowref, long *c, long *o) { component(1, 0, c, o); }
void menuComponent(t_deviceviewer *, t_symbol *, t_rowref, long *c, long *o) { component(5, 9, c, o); }

/* A chosen value, kept within 0 and most: the atom's integer, or the item's own text for a
   letter; false without a value. */
bool chosen(long count, t_atom *values, long most, long *value)
{
    if (count < 1 || !values)
        return false;
    long v = 0;
    if (atom_gettype(values) == ATOM_SYMBOL) {
        const char *s = atom_getsym(values)->s_name;
        // Only a single lower-case letter counts: "c" gives 2 + 1 = 3. Any other text, "_"
        // included, gives 0. The final clamp still matters here, since "z" gives 26 whatever the
        // limit is.
        v = s[0] >= 'a' && s[0] <= 'z' && !s[1] ? s[0] - 'a' + 1 : 0;
    } else {
        // Clamped while still a t_atom_long, because long has only 32 bits on some platforms and a
        // large number could wrap into the permitted range if it were narrowed first.
        v = static_cast<long>(std::clamp<t_atom_long>(atom_getlong(values), 0, most));
    }
    *value = std::clamp<long>(v, 0, most);
    return true;
}

// Any non-zero integer counts as on. The value goes straight into the registry's record, and the
// row is redrawn to show it.
void enableValue(t_deviceviewer *x, t_symbol *, t_rowref row, long count, t_atom *values)
{
    if (t_midiport *port = livePort(x, row); port && count > 0 && values) {
        port->p_enabled = atom_getlong(values) != 0 ? 1 : 0;
        jdataview_redrawrow(x->dv, row);
    }
}

void abbrevValue(t_deviceviewer *x, t_symbol *, t_rowref row, long count, t_atom *values)
{
    long v = 0;
    // The live port is tested before the value is looked at, so an edit that arrives after the
    // port has left the registry changes nothing.
    if (t_midiport *port = livePort(x, row); port && chosen(count, values, kLetters, &v)) {
        port->p_abbrev = static_cast<int16_t>(v);
        jdataview_redrawrow(x->dv, row);
    }
}

void offsetValue(t_deviceviewer *x, t_symbol *, t_rowref row, long count, t_atom *values)
{
    long v = 0;
    if (t_midiport *port = livePort(x, row); port && chosen(count, values, kOffsets - 1, &v)) {
        // The menu hands back a step, not an offset: 3 is stored as 48. The clamp limits the
        // result to 304, so the narrowing to 16 bits loses nothing.
        port->p_offset = static_cast<int16_t>(v * 16);
        jdataview_redrawrow(x->dv, row);
    }
}

// Finds the row by port address and direction without reading the port, then takes it out of the
// table, the vector and memory in that order.
void portDeleted(t_deviceviewer *x, t_midiport *port, bool isinput)
{
    if (!x->rows)
        return;
    for (auto it = x->rows->begin(); it != x->rows->end(); ++it) {
        t_devdisplay *d = *it;
        if (d->port != port || (d->isinput != 0) != isinput)
            continue;
        t_rowref row = reinterpret_cast<t_rowref>(d);
        // The table must forget the handle before the object behind it is freed, or it could still
        // ask about that row. The call takes an array of handles, here a single one.
        jdataview_deleterows(x->dv, 1, &row);
        x->rows->erase(it);
        object_free(d);
        // Leaving at once is required, because the erase has invalidated the iterator that the
        // loop would advance.
        return;
    }
}

// The two messages carry only the port, so the direction comes from which message arrived.
void inportDeleted(t_deviceviewer *x, t_midiport *port) { portDeleted(x, port, true); }
void outportDeleted(t_deviceviewer *x, t_midiport *port) { portDeleted(x, port, false); }

t_zov_err viewerNotify(t_deviceviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The data view keeps its own state per patcher view, so each view that opens or closes has to be
// passed on to it.
void viewerNewView(t_deviceviewer *x, t_object *view) { jdataview_patchervis(x->dv, view, &x->box.b_ob); }
void viewerFreeView(t_deviceviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

/* Where the window is on the screen, kept for the next MIDI Setup window: the patcher's
   defining rectangle, which the view has just set to its canvas's place on the screen (its
   "rect" is the canvas's bounds inside the window). */
void viewerViewInvisible(t_deviceviewer *x, t_object *)
{
    t_rect r{};
    // Only the viewer that belongs to the current setup window may record a place; a deviceviewer
    // in some other patcher leaves the remembered rectangle alone.
    t_object *patcher = g_setup && g_setup->viewer == &x->box.b_ob ? g_setup->patcher : nullptr;
    if (patcher && jpatcher_get_defrect(patcher, &r) == ZOV_ERR_NONE && r.width > 0 && r.height > 0)
        g_rect[0] = r.x, g_rect[1] = r.y, g_rect[2] = r.width, g_rect[3] = r.height;
}

// Keeps the box's top left corner and stretches it to the container's far edges: with the box at x
// = 10 in a container 400 wide, the new width is 390.
long viewerContainerSizeChange(t_deviceviewer *x, double width, double height, double *newWidth, double *newHeight)
{
    t_rect r{};
    jbox_get_patching_rect(&x->box.b_ob, &r);
    if (newWidth)
        *newWidth = width - r.x;
    if (newHeight)
        *newHeight = height - r.y;
    return 1;
}

// Rows appear in list order, and null entries or failed allocations are skipped. The caller must
// have made both the row vector and the data view.
void addRowsOf(t_deviceviewer *x, t_linklist *list, bool isinput)
{
    const t_atom_long n = list ? linklist_getsize(list) : 0;
    for (t_atom_long i = 0; i < n; ++i) {
        auto *port = static_cast<t_midiport *>(linklist_getindex(list, i));
        auto *d = port ? static_cast<t_devdisplay *>(object_alloc(g_displayClass)) : nullptr;
        if (!d)
            continue;
        d->port = port;
        d->viewer = &x->box.b_ob;
        d->isinput = isinput ? 1 : 0;
        d->style = (port->p_driverflags & 4) ? 1 : 0;
        // All rows share one class and one namespace, so each gets a unique symbol to be
        // registered under.
        object_register(sym("nobox"), symbol_unique(), d);
        // Added to the vector before the table hears of it, since livePort() refuses a handle that
        // is not there and a cell asked for at once would come out empty.
        x->rows->push_back(d);
        jdataview_addrow(x->dv, reinterpret_cast<t_rowref>(d));
    }
}

void addColumn(t_object *dv, const char *name, const char *label, long width, long minimum, long maximum,
               bool hideable, bool styled)
{
    // This name is what the cell methods later receive as their column and compare against, so a
    // name changed here must be changed there too.
    t_object *c = jdataview_addcolumn(dv, sym(name), nullptr, 1);
    if (!c)
        return;
    jcolumn_setlabel(c, gensym_tr(label));
    jcolumn_setminwidth(c, minimum);
    jcolumn_setmaxwidth(c, maximum);
    jcolumn_setwidth(c, width);
    jcolumn_sethideable(c, hideable ? 1 : 0);
    jcolumn_setdraggable(c, 0);
    jcolumn_setcelltextcolormsg(c, sym("textcolor"));
    if (styled)
        jcolumn_setcelltextstylemsg(c, sym("textstyle"));
    // For an editable column the message names are built from its own name: "abbrev" gives
    // "abbrev_rowcomponent" and "abbrev_setvalue". Both must be in the method table of
    // makeClasses(), so a new editable column needs an entry here and two there.
    const std::string own = name;
    if (own == "enable" || own == "abbrev" || own == "offset") {
        jcolumn_setrowcomponentmsg(c, gensym((own + "_rowcomponent").c_str()));
        jcolumn_setvaluemsg(c, gensym((own + "_setvalue").c_str()), nullptr, nullptr);
    }
}

// Copies the viewer's colours, row height and font into the table once, so it has to run after the
// attributes have been read from the dictionary.
void makeDataView(t_deviceviewer *x)
{
    t_object *dv = x->dv;
    // Makes the viewer the receiver of the table's messages, such as "getcelltext" and the setters
    // named in addColumn().
    jdataview_setclient(dv, &x->box.b_ob);
    // The three numbers are the starting, smallest and largest width. The order of these calls is
    // the order of the columns.
    addColumn(dv, "kind", "Type", 50, 40, 80, false, true);
    addColumn(dv, "enable", "On", 29, 21, 50, false, false);
    addColumn(dv, "name", "Name", 180, 50, 280, true, true);
    addColumn(dv, "abbrev", "Abbrev", 60, 30, 140, true, true);
    addColumn(dv, "offset", "Offset", 60, 30, 100, false, true);
    jdataview_setautosizeright(dv, 1);
    jdataview_setdragenabled(dv, 0);
    jdataview_setrowheight(dv, x->rowHeight);
    jdataview_setrowcolor1(dv, &x->rowColour1);
    jdataview_setrowcolor2(dv, &x->rowColour2);
    jdataview_setselectcolor(dv, &x->selectColour);
    if (t_symbol *font = jbox_get_fontname(&x->box.b_ob))
        jdataview_setfontname(dv, font);
    jdataview_setfontsize(dv, jbox_get_fontsize(&x->box.b_ob));
}

// White is put in first, so the colour starts out defined before the lookup by name.
void tableColour(const char *name, t_jrgba *colour)
{
    *colour = {1, 1, 1, 1};
    jcolor_getcolor(sym(name), colour, nullptr);
}

void *viewerNew(t_symbol *, long argc, t_atom *argv)
{
    // The box is built from a dictionary; without one, or before makeClasses() has run, no object
    // is made.
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_viewerClass)
        return nullptr;
    auto *x = static_cast<t_deviceviewer *>(object_alloc(g_viewerClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWBOTH, argc, argv) !=
        ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->rows = new std::vector<t_devdisplay *>;
    // This height and the colours below are defaults and must come before attr_dictionary_process,
    // which overwrites them with what the dictionary holds. For the setup window, 18 becomes 21
    // and both row colours are replaced.
    x->rowHeight = 18;
    tableColour("inspector_background", &x->rowColour1);
    tableColour("refbar_stripe2", &x->rowColour2);
    tableColour("inspector_selectedrow", &x->selectColour);
    tableColour("zovwindow_posttext", &x->textColour);
    attr_dictionary_process(x, d);
    // Both lists must be in place before the rows are added, as addRowsOf() walks them and
    // livePort() searches them.
    x->registry = sysmidi_getinstance();
    x->inports = sysmidi_getinports(x->registry);
    x->outports = sysmidi_getoutports(x->registry);
    x->dv = jdataview_new();
    // If the table could not be made, the viewer still exists, with an empty row vector and a null
    // dv.
    if (x->dv) {
        makeDataView(x);
        addRowsOf(x, x->inports, true);
        addRowsOf(x, x->outports, false);
    }
    jbox_ready(&x->box);
    g_lastViewer = x;
    return x;
}

void viewerFree(t_deviceviewer *x)
{
    if (g_lastViewer == x)
        g_lastViewer = nullptr;
    // The table goes first because it holds handles to the row objects freed below. The box part
    // is released last.
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    if (x->rows) {
        for (t_devdisplay *d : *x->rows) {
            object_unregister(d);
            object_free(d);
        }
        delete x->rows;
        x->rows = nullptr;
    }
    jbox_free(&x->box);
}

void makeClasses()
{
    using zov::asMethod;
    // The setup class is created last, so its pointer doubles as the mark that all three classes
    // exist and makes repeated calls harmless.
    if (g_setupClass)
        return;
    // There is no constructor or destructor: rows are made with object_alloc alone and hold
    // nothing that needs releasing.
    g_displayClass = class_new("devdisplay", nullptr, nullptr, sizeof(t_devdisplay), nullptr, 0);
    class_addmethod(g_displayClass, asMethod(+[](t_devdisplay *) -> t_zov_err { return ZOV_ERR_NONE; }), "notify",
                    ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), g_displayClass);

    t_class *c = class_new("deviceviewer", asMethod(&viewerNew), asMethod(&viewerFree), sizeof(t_deviceviewer),
                           nullptr, ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    // The table finds these methods by name at run time, so a misspelt name is not caught by the
    // compiler. Each signature must likewise match what the caller of that message passes.
    struct Method {
        method m;
        const char *name;
    } const methods[] = {
        {asMethod(&cellText), "getcelltext"},           {asMethod(&cellValue), "getcellvalue"},
        {asMethod(&cellMenu), "getcellmenu"},           {asMethod(&rowColour), "getrowcolor"},
        {asMethod(&textColour), "textcolor"},           {asMethod(&textStyle), "textstyle"},
        {asMethod(&enableComponent), "enable_rowcomponent"}, {asMethod(&menuComponent), "abbrev_rowcomponent"},
        {asMethod(&menuComponent), "offset_rowcomponent"},   {asMethod(&enableValue), "enable_setvalue"},
        {asMethod(&abbrevValue), "abbrev_setvalue"},     {asMethod(&offsetValue), "offset_setvalue"},
        {asMethod(&viewerNewView), "newpatcherview"},    {asMethod(&viewerFreeView), "freepatcherview"},
        {asMethod(&viewerViewInvisible), "patcherview_invis"},
        {asMethod(&viewerContainerSizeChange), "containersizechange"},
        {asMethod(&viewerNotify), "notify"},             {asMethod(&inportDeleted), "inportdeleted"},
        {asMethod(&outportDeleted), "outportdeleted"},
    };
    for (const Method &m : methods)
        class_addmethod(c, m.m, m.name, ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("dv", sym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_deviceviewer, dv))));
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_deviceviewer, rowHeight))));
    // The names map to row parity: "brgba" is the colour of even rows and "frgba" that of odd
    // rows, as rowColour() chooses them.
    for (const auto &[name, offset] : {std::pair{"brgba", offsetof(t_deviceviewer, rowColour1)},
                                       std::pair{"frgba", offsetof(t_deviceviewer, rowColour2)}})
        class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<long>(offset)));
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    // Registered among the boxes, which lets makeWindow() create it in a patcher by its class
    // name.
    class_register(sym("box"), c);
    g_viewerClass = c;

    g_setupClass = class_new("midisetup", nullptr, nullptr, sizeof(t_midisetup), nullptr, 0);
    class_addmethod(g_setupClass, asMethod(+[](t_midisetup *x, t_symbol *, t_symbol *msg, void *sender, void *) {
                        // Only the freeing of the window's own patcher matters; other messages and
                        // other senders are ignored.
                        if (msg != sym("free") || !sender || sender != x->patcher)
                            return ZOV_ERR_NONE;
                        // The record ends itself together with the window. It detaches and clears
                        // g_setup before freeing, so that nobody can reach it through the global
                        // afterwards and the next midisetup_show builds a new window. Nothing may
                        // touch x after object_free.
                        object_detach_byptr(x, x->patcher);
                        x->patcher = x->viewer = nullptr;
                        if (g_setup == x)
                            g_setup = nullptr;
                        object_free(x);
                        return ZOV_ERR_NONE;
                    }),
                    "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), g_setupClass);
}

// Runs later from the queue, when the window may already be closed. The pointer is therefore
// compared with g_setup before anything is read through it.
void putAgain(t_midisetup *x, t_symbol *, short, t_atom *)
{
    if (x != g_setup || !x->patcher)
        return;
    if (t_object *view = jpatcher_get_firstview(x->patcher))
        object_attr_setdouble_array(view, gensym("rect"), 4, g_rect);
}

// Returns null only if the dictionary or the patcher cannot be made. A missing viewer is reported
// but still gives a window, an empty one.
t_object *makeWindow(t_midisetup *x)
{
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title \"%s\" @bgcolor %.6f %.6f %.6f %.6f "
                                         "@presentation 0 @noedit 1 @toolbarid \"\"",
                                         g_rect[0], g_rect[1], g_rect[2], g_rect[3], str_tr("MIDI Setup"), 1.0, 1.0,
                                         1.0, 1.0);
    if (!d)
        return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    // The dictionary is needed only while the patcher is being created, and is freed before the
    // check so that a failure does not leak it.
    object_free(d);
    if (!patcher)
        return nullptr;
    object_attr_setlong(patcher, sym("locked"), 1);
    // The viewer follows the size of its container, so the window itself has nothing to scroll.
    object_attr_setlong(patcher, sym("enablehscroll"), 0);
    object_attr_setlong(patcher, sym("enablevscroll"), 0);
    // The attachment is what brings the patcher's "free" message to the setup record; without it
    // the record and g_setup would outlive the window. If attaching and registering in one step
    // fails, the two are done separately.
    if (object_attach_byptr_register(x, patcher, sym("nobox")) != ZOV_ERR_NONE) {
        object_register(sym("nobox"), symbol_unique(), patcher);
        object_attach_byptr(x, patcher);
    }
    // The box starts at the corner with the window's full size, so it fills the window before any
    // resize. The row height and colours given here override the defaults in viewerNew().
    t_object *box = newobject_sprintf(patcher, "@zovclass deviceviewer @patching_rect 0. 0. %.6f %.6f @fontname Arial "
                                               "@fontsize 14. @rowheight 21. @frgba 0.87 0.97 0.89 1. @brgba 1. 1. 1. 1.",
                                      g_rect[2], g_rect[3]);
    x->viewer = box ? jbox_get_object(box) : nullptr;
    if (!x->viewer)
        object_error(&x->ob, "could not make deviceviewer");
    return patcher;
}

} // namespace zov::midi::setupwindow

namespace sw = zov::midi::setupwindow;

extern "C" {

// Opens the window, or brings the existing one to the front; there is at most one at a time.
void midisetup_show(void)
{
    sw::makeClasses();
    bool made = false;
    if (!sw::g_setup) {
        sw::g_setup = static_cast<sw::t_midisetup *>(object_alloc(sw::g_setupClass));
        if (!sw::g_setup)
            return;
        // The record is already reachable through g_setup while makeWindow() runs, so its pointers
        // are set to null first.
        sw::g_setup->patcher = sw::g_setup->viewer = nullptr;
        sw::g_setup->patcher = sw::makeWindow(sw::g_setup);
        made = true;
    }
    if (!sw::g_setup->patcher)
        return;
    object_method(sw::g_setup->patcher, gensym("front"));
    /* A window manager places a new window's frame where its content was asked for; the
       window layer moves it back only for a place given while the window shows, so the place
       is given again once "front" (queued) has shown it. */
    if (made)
        defer_low(sw::g_setup, reinterpret_cast<method>(&sw::putAgain), nullptr, 0, nullptr);
}

// Asks for a redraw and nothing more: it neither adds nor removes rows, and does nothing when no
// window is open.
void midisetup_invalidate(void)
{
    if (sw::g_setup && sw::g_setup->patcher && sw::g_setup->viewer)
        jbox_redraw(reinterpret_cast<t_jbox *>(sw::g_setup->viewer));
}

} // extern "C"

namespace zov::midi {

// Null when no window is open, and also when the window exists but its viewer could not be made.
t_object *midiSetupViewer() { return sw::g_setup ? sw::g_setup->viewer : nullptr; }

// The cast is unchecked, so the caller must pass a deviceviewer object or null. The result may be
// null even for a real viewer, if its table could not be made.
t_object *midiSetupDataView(t_object *viewer)
{
    return viewer ? reinterpret_cast<sw::t_deviceviewer *>(viewer)->dv : nullptr;
}

t_object *midiSetupPatcher() { return sw::g_setup ? sw::g_setup->patcher : nullptr; }

} // namespace zov::midi
