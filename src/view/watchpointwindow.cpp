/* The Watchpoints window. "tapcontroller" owns a locked patcher with one "tapviewer" box; the
   viewer's data view shows one "tapdisplay" row per watchpoint, in the order of ids. Rows
   attach to their watchpoints: "free" takes the row out, "attr_modified" of "lastmessage" or
   "flags" redraws it (the watchpoint tells of messages on the main thread, whatever thread
   recorded them). Cells read the watchpoint through a copy made under its lock.

   Menu cells: the "number" and "action" columns answer the data view's menu-cell protocol
   (component kind 5, "getcellmenu", the chosen index to "<column>_setvalue"); the application
   installs the data view's interactive cells, and a program or suite without them shows these
   columns as painted text.

   Edits made from the window go through the cord's patcher's editing controller, so they are
   undoable: the action menu sets the cord's "wiretap_info" in one transaction; "Remove
   Watchpoint" does so deferred, naming the cord by its patcher's id and its moniker, so that a
   cord freed meanwhile is skipped. Everything here runs on the main thread. */
#include "view/watchpointwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "editing/controller.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "messaging/messagetrace.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchline.h"
#include "patcher/watchpoint.h"
#include "toolkit/dataview/dataview.h"
#include "view/patchlinecomponent.h"
#include "view/patcherview.h"
#include "view/toolwindows.h"
#include "zov/atomformats.h"
#include "zov/commands.h"
#include "zov/deferred.h"
#include "zov/jfont.h"
#include "zov/notify.h"

using zov::asMethod;

// Named, not anonymous: the folder compiles in unity batches.
namespace zov::view::tapwindowunit {

// One line of the table. The watchpoint is not owned and becomes null once it has announced its
// own end. The viewer field holds the address of the viewer's object header and is cast back to
// t_tapviewer, which relies on that header staying at the very start of the struct.
struct t_tapdisplay {
    t_object ob;
    t_object *watchpoint;
    t_object *viewer;
    t_symbol *title;
};

// The box that owns the data view and the rows. The colour and rowheight fields are reached by
// offset from the class attributes, so their types must match what registerViewer declares.
struct t_tapviewer {
    t_jbox b;
    t_object *dv;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2;
    double rowheight;
    // A pointer, because object_alloc runs no C++ constructors; viewerNew makes the vector and
    // viewerFree deletes it.
    std::vector<t_tapdisplay *> *rows;
};

// Owns the patcher and its own copy of the column widths. The viewer belongs to the patcher and is
// only attached to.
struct t_tapcontroller {
    t_object ob;
    t_object *viewer;
    t_object *patcher;
    t_dictionary *widths;
};

t_class *g_rowClass = nullptr;
t_class *g_viewerClass = nullptr;
t_class *g_controllerClass = nullptr;
// Set at the end of viewerNew and cleared first in viewerFree, so the functions that reach the
// viewer through it find either a filled one or null.
t_tapviewer *g_viewer = nullptr;
t_tapcontroller *g_controller = nullptr;
// Where the next window opens: makePatcher reads it, and rememberRect passes a new value on when
// the view is hidden.
double g_rect[4] = {300, 100, 380, 400};
TapWindowPreferences g_prefs;
t_dictionary *g_keptWidths = nullptr; // without preferences: the widths for the next window

t_symbol *sym(const char *s) { return gensym(s); }

// Indexed by the flags value itself: bit 1 is watch, bit 2 is break, so 3 is both.
const char *const kFlagTexts[4] = {"none", "watch", "break", "break/watch"};

// A null row yields a default state instead of a failure.
zov::patcher::WatchpointState stateOf(t_tapdisplay *row)
{
    zov::patcher::WatchpointState st;
    if (row)
        zov::patcher::watchpointState(row->watchpoint, st);
    return st;
}

/* ---- rows ---- */

void rowFree(t_tapdisplay *x)
{
    // rowNotify clears the pointer when the watchpoint goes first; only a row that goes first
    // still has to detach.
    if (x->watchpoint)
        object_detach_byptr(x, x->watchpoint);
    x->watchpoint = nullptr;
}

// The data view and the vector must let go of the row before it is freed, or a later repaint or
// walk over the rows would use a dead pointer.
void dropRow(t_tapviewer *v, t_tapdisplay *row)
{
    if (v) {
        jdataview_deleterow(v->dv, row);
        std::erase(*v->rows, row);
    }
    object_free(row);
}

void rowNotify(t_tapdisplay *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (sender != x->watchpoint)
        return;
    if (msg == sym("free")) {
        x->watchpoint = nullptr; // it is going: nothing to detach from
        // This frees x, so nothing may touch the row afterwards.
        dropRow(reinterpret_cast<t_tapviewer *>(x->viewer), x);
        return;
    }
    if (msg != sym("attr_modified") || !data)
        return;
    // For "attr_modified" the data is the attribute object, which is asked for its name.
    auto *name = static_cast<t_symbol *>(object_method(data, sym("getname")));
    if ((name == sym("lastmessage") || name == sym("flags")) && x->viewer)
        jdataview_redrawrow(reinterpret_cast<t_tapviewer *>(x->viewer)->dv, x);
}

void addRow(t_tapviewer *v, t_object *watchpoint)
{
    auto *row = static_cast<t_tapdisplay *>(object_alloc(g_rowClass));
    if (!row)
        return;
    row->watchpoint = watchpoint;
    row->viewer = &v->b.b_ob;
    t_object *patcher = zov::patcher::watchpointPatcher(watchpoint);
    // Taken once: a patcher renamed later keeps its old title in this row.
    row->title = patcher ? jpatcher_get_title(patcher) : sym("");
    object_register(sym("nobox"), symbol_unique(), row);
    object_attach_byptr(row, watchpoint);
    // From here on viewerFree frees the row unless dropRow takes it out earlier.
    v->rows->push_back(row);
    jdataview_addrow(v->dv, row);
}

/* ---- the cells ---- */

void copyText(const std::string &s, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    // One byte is kept for the terminator, so a buffer of 8 holds at most 7 bytes of text.
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    // Bytes of the form 10xxxxxx continue a UTF-8 character. With the three bytes of "aé" and a
    // size of 3, n starts at 2, the byte there continues the é, and n drops to 1, leaving "a".
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n; // never cut inside a character
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

std::string atomsText(const std::vector<t_atom> &atoms)
{
    if (atoms.empty())
        return {};
    long size = 0;
    char *text = nullptr;
    std::vector<t_atom> copy = atoms;
    // With size 0 and a null pointer atom_gettext allocates the text itself, so it has to be
    // released below. A failed conversion gives an empty cell.
    if (atom_gettext(static_cast<long>(copy.size()), copy.data(), &size, &text, 0) != ZOV_ERR_NONE || !text)
        return {};
    std::string s(text);
    sysmem_freeptr(text);
    return s;
}

// The one source of cell text, for the data view through getCellText and for callers of
// tapCellText. An unknown column gives an empty string.
std::string cellText(t_tapdisplay *row, t_symbol *column)
{
    const zov::patcher::WatchpointState st = stateOf(row);
    if (column == sym("classname"))
        return st.classname ? st.classname->s_name : "";
    if (column == sym("value"))
        return atomsText(st.last);
    if (column == sym("patchername"))
        return row->title ? row->title->s_name : "";
    if (column == sym("count"))
        return std::to_string(st.count);
    if (column == sym("history"))
        return st.recent.substr(0, 255);
    // Flags outside 0 to 3 have no entry in the table and show as blank.
    if (column == sym("action"))
        return st.flags >= 0 && st.flags < 4 ? kFlagTexts[st.flags] : "";
    if (column == sym("number"))
        return std::to_string(st.id);
    return {};
}

void getCellText(t_tapviewer *, t_symbol *column, t_tapdisplay *row, char *buffer, long size)
{
    // Emptied first, so a null row leaves an empty string and not the buffer's former contents.
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (row)
        copyText(cellText(row, column), buffer, size);
}

// The count carries the room in values on entry and the number written on return. Only "action"
// has a value, its flags; other columns answer 0 and are left to their text.
void getCellValue(t_tapviewer *, t_symbol *column, t_tapdisplay *row, long *count, t_atom *values)
{
    if (!count)
        return;
    if (column != sym("action") || !row || *count < 1 || !values) {
        *count = 0;
        return;
    }
    atom_setlong(values, stateOf(row).flags);
    *count = 1;
}

/* The menu cells of the "number" and "action" columns. */
void numberComponent(t_tapviewer *, t_symbol *, t_tapdisplay *, long *kind, long *options, t_symbol **)
{
    *kind = 5;
    if (options)
        *options = 13;
}

void actionComponent(t_tapviewer *, t_symbol *, t_tapdisplay *, long *kind, long *options, t_symbol **)
{
    *kind = 5;
    if (options)
        *options = 9;
}

// Fills the menu for one cell. The count is the room in items on entry and the number written on
// return. An entry's position is what later arrives as the chosen value, so the order here is tied
// to actionSetValue and numberSetValue.
void getCellMenu(t_tapviewer *, t_symbol *column, t_tapdisplay *row, long *count, t_atom *items, char **enabled,
                 long *current)
{
    if (!count || !items || !row)
        return;
    const zov::patcher::WatchpointState st = stateOf(row);
    std::vector<std::string> texts;
    std::vector<char> on;
    if (column == sym("action")) {
        // The position equals the flags value: choosing the third entry, index 2, means "break".
        for (const char *t : kFlagTexts) {
            texts.push_back(t);
            on.push_back(1);
        }
        if (current)
            *current = st.flags;
    } else if (column == sym("number")) {
        // numberSetValue switches on these positions, 0 to 6, with the separator at 3. Moving or
        // inserting an entry means renumbering its cases.
        texts = {"Remove Watchpoint", "Show in Patcher", "Reset Count", "-",
                 st.historyOn ? "Disable History" : "Enable History", "Clear History",
                 "Open History in Text Window"};
        // Runs parallel to the texts. Removal is off while a trace loop is running, the separator
        // cannot be chosen, and the last two entries need recorded history.
        on = {static_cast<char>(!zov::trace::inTraceLoop()), 1, 1, 0, 1, static_cast<char>(st.historyCount > 0),
              static_cast<char>(st.historyCount > 0)};
    } else {
        *count = 0;
        return;
    }
    // Cut to the caller's room: with space for 4, the "number" menu ends at its separator.
    const long n = std::min(*count, static_cast<long>(texts.size()));
    for (long i = 0; i < n; ++i)
        atom_setsym(items + i, sym(texts[static_cast<size_t>(i)].c_str()));
    *count = n;
    // Allocated here and not freed here, so the caller has to release it. It stays null when
    // memory runs out, while the items are still valid.
    if (enabled) {
        *enabled = reinterpret_cast<char *>(sysmem_newptr(n));
        if (*enabled)
            std::memcpy(*enabled, on.data(), static_cast<size_t>(n));
    }
}

/* One undoable change of the cord's "wiretap_info" on its patcher's editing controller. */
void setWiretapInfo(t_object *cord, t_atom_long id, t_atom_long flags, const char *key)
{
    auto *line = reinterpret_cast<t_jpatchline *>(cord);
    // A cord outside a patcher, or a patcher without a controller, is left unchanged, as there
    // would be nothing to undo the edit with.
    t_object *controller = line && line->patcher ? jpatcher_get_controller(line->patcher) : nullptr;
    if (!controller)
        return;
    t_atom target;
    atom_setobj(&target, cord);
    // The order is id, then flags; 0 and 0 is what removal sends.
    t_atom values[2];
    atom_setlong(values, id);
    atom_setlong(values + 1, flags);
    // The begin and end calls must stay paired around the change; the key names the step for undo.
    jpatchercontroller_begintransaction_localized(controller, sym(key));
    jpatchercontroller_setattr(controller, 1, &target, sym("wiretap_info"), 0, 2, values);
    jpatchercontroller_endtransaction(controller);
}

void actionSetValue(t_tapviewer *v, t_symbol *, t_tapdisplay *row, long count, t_atom *values)
{
    if (!row || count < 1 || !values)
        return;
    const t_atom_long chosen = atom_getlong(values);
    const zov::patcher::WatchpointState st = stateOf(row);
    // Choosing the current setting opens no transaction, so it leaves no empty step to undo.
    if (chosen >= 0 && chosen < 4 && chosen != st.flags) {
        if (t_object *cord = zov::patcher::watchpointCord(row->watchpoint))
            setWiretapInfo(cord, st.id, chosen, "Modify Watchpoint");
    }
    if (v)
        jdataview_redrawrow(v->dv, row);
}

/* The deferred removal: the cord is found again by patcher id and moniker (which it frees). */
void removeLater(t_object *, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 2)
        return;
    // Fetched before the lookups, because the moniker must be freed even when the patcher or cord
    // is gone.
    auto *moniker = static_cast<t_object *>(atom_getobj(argv + 1));
    t_jpatcher *patcher = zov::patcher::patcherForId(atom_getsym(argv));
    t_object *cord = patcher && moniker ? jpatcher_objectformoniker(patcher, moniker) : nullptr;
    // The moniker may still lead to an object, so the cord must also be a live line of this very
    // patcher before it is edited.
    if (cord && zov::patcher::isLiveLine(patcher, cord))
        setWiretapInfo(cord, 0, 0, "Remove Watchpoint");
    if (moniker)
        object_free(moniker);
}

// Carries out a choice from the "number" menu. The state is read once at the start, so the history
// toggle in case 4 flips the value found on entry.
void numberSetValue(t_tapviewer *v, t_symbol *, t_tapdisplay *row, long count, t_atom *values)
{
    if (!row || !row->watchpoint || count < 1 || !values)
        return;
    t_object *w = row->watchpoint;
    const zov::patcher::WatchpointState st = stateOf(row);
    switch (atom_getlong(values)) {
    case 0:
        // When a watchpoint goes, rowNotify frees its row. Deferring the edit keeps this row alive
        // while the data view is still delivering the choice for it.
        if (t_object *cord = zov::patcher::watchpointCord(w)) {
            auto *line = reinterpret_cast<t_jpatchline *>(cord);
            t_object *moniker = jpatcher_monikerforobject(line->patcher, cord);
            if (!moniker)
                break;
            t_atom names[2];
            // removeLater reads the atoms in this order: patcher id, then moniker, whose ownership
            // passes to it.
            atom_setsym(names, line->patcher->patcherid);
            atom_setobj(names + 1, moniker);
            defer_sys_low(nullptr, asMethod(&removeLater), nullptr, 2, names);
        }
        break;
    case 1:
        if (t_object *p = zov::patcher::watchpointPatcher(w))
            object_method(p, sym("vis"));
        break;
    case 2:
        zov::patcher::watchpointResetCount(w);
        jdataview_redrawcell(v->dv, sym("count"), row);
        break;
    case 4:
        zov::patcher::watchpointSetHistoryOn(w, !st.historyOn);
        break;
    case 5:
        zov::patcher::watchpointClearHistory(w);
        jdataview_redrawrow(v->dv, row);
        break;
    case 6:
        zov::patcher::watchpointOpenHistory(w);
        break;
    default:
        break;
    }
}

t_jrgba rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1.0}; }

void numberPaint(t_tapviewer *, t_object *view, t_symbol *, t_tapdisplay *row, double width, double, long, long)
{
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g || !row)
        return;
    const zov::patcher::WatchpointState st = stateOf(row);
    // Half the width serves as the centre on both axes. In the 22 wide column c is 11, so the disc
    // spans 3 to 19 across and down; the row height plays no part.
    const double c = width / 2;
    // Watch is tested first, so flags 3 paints the watch colour here and gets its break colour
    // from the smaller disc below.
    const t_jrgba disc = st.flags & 1 ? rgb(235, 161, 88) : st.flags & 2 ? rgb(221, 70, 82) : rgb(204, 219, 204);
    jgraphics_set_source_jrgba(g, &disc);
    jgraphics_ellipse(g, c - 8, c - 8, 16, 16);
    jgraphics_fill(g);
    if (st.flags == 3) {
        t_jrgba inner = rgb(221, 70, 82);
        // The inner disc is solid while tracing is on and faded while it is off, which is why a
        // change of the trace state needs these rows redrawn.
        inner.alpha = zov::trace::isOn() ? 1.0 : 0.68;
        jgraphics_set_source_jrgba(g, &inner);
        jgraphics_ellipse(g, c - 5, c - 5, 9, 9);
        jgraphics_fill(g);
    }
    t_jfont *font = jfont_create(systemfontsym()->s_name, 0, 1, 11.5);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &disc);
    // Without a font or a layout the disc stays without its number; whichever of the two was made
    // is still destroyed below.
    if (font && layout) {
        const std::string id = std::to_string(st.id);
        jtextlayout_set(layout, id.c_str(), font, c - 4, c - 7, 20, 20, 9, 1);
        // White on the watch and break colours, black on the pale disc of an idle watchpoint.
        const t_jrgba ink = st.flags ? t_jrgba{1, 1, 1, 1} : t_jrgba{0, 0, 0, 1};
        jtextlayout_settextcolor(layout, &ink);
        jtextlayout_draw(layout, g);
    }
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

// Hands out the row object itself, not the watchpoint it stands for.
t_object *getRowObject(t_tapviewer *, t_tapdisplay *row) { return row ? &row->ob : nullptr; }
// Accepts the selection message without acting on it, since nothing here depends on a selected
// row.
void selected(t_tapviewer *, t_symbol *, t_tapdisplay *) {}

void columnClue(t_tapviewer *, t_symbol *column, t_symbol **cls, t_symbol **name)
{
    if (cls)
        *cls = sym("tapwindow");
    if (name)
        *name = column;
}

/* ---- the viewer box ---- */

struct ColumnSpec {
    const char *name;
    const char *label;
    // The starting width and the limits within which the user may drag the column.
    long width, minimum, maximum;
    bool hideable;
};
// Names are compared by the cell functions above, so a renamed column would lose its text or menu.
// Equal limits pin "number" at 22, the width its disc is drawn for. "number" and "value" cannot be
// hidden.
const ColumnSpec kColumns[] = {
    {"number", "", 22, 22, 22, false},          {"action", "Action", 50, 40, 80, true},
    {"classname", "Sender", 75, 50, 150, true}, {"patchername", "Patcher", 75, 50, 150, true},
    {"value", "Value", 75, 50, 250, false},     {"count", "Count", 60, 30, 100, true},
    {"history", "History", 100, 30, 350, true},
};

// Must run after the box's attributes are processed, because row height and font are copied from
// them here and not followed later.
void makeDataView(t_tapviewer *x)
{
    t_object *dv = jdataview_new();
    x->dv = dv;
    jdataview_setclient(dv, &x->b.b_ob);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    // The data view takes whole numbers: 21.0 gives 21, and 18.5 rounds up to 19.
    jdataview_setrowheight(dv, std::lround(x->rowheight));
    if (t_symbol *font = object_attr_getsym(&x->b.b_ob, sym("fontname")))
        jdataview_setfontname(dv, font);
    jdataview_setfontsize(dv, object_attr_getfloat(&x->b.b_ob, sym("fontsize")));
    jdataview_setdragenabled(dv, 0);
    jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
    for (const ColumnSpec &s : kColumns) {
        t_object *c = jdataview_addcolumn(dv, sym(s.name), nullptr, 1);
        jcolumn_setlabel(c, sym(s.label));
        jcolumn_setwidth(c, s.width);
        jcolumn_setminwidth(c, s.minimum);
        jcolumn_setmaxwidth(c, s.maximum);
        jcolumn_sethideable(c, s.hideable);
    }
    t_object *number = jdataview_getnamedcolumn(dv, sym("number"));
    // These names are sent back to the viewer as messages, so each must match a method added in
    // registerViewer.
    jcolumn_setcustompaint(number, sym("number_paint"));
    jcolumn_setrowcomponentmsg(number, sym("number_rowcomponent"));
    jcolumn_setvaluemsg(number, sym("number_setvalue"), nullptr, nullptr);
    t_object *action = jdataview_getnamedcolumn(dv, sym("action"));
    jcolumn_setrowcomponentmsg(action, sym("action_rowcomponent"));
    jcolumn_setvaluemsg(action, sym("action_setvalue"), nullptr, nullptr);
}

void *viewerNew(t_symbol *, long argc, t_atom *argv)
{
    // The box can only be built from a dictionary; without one no object is made.
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_viewerClass)
        return nullptr;
    auto *x = static_cast<t_tapviewer *>(object_alloc(g_viewerClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->b, 71, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->b.b_firstin = &x->b.b_ob;
    // The starting value must come before attr_dictionary_process, which replaces it when the
    // dictionary has its own, as makeViewer's 21 does.
    x->rowheight = 18;
    x->rows = new std::vector<t_tapdisplay *>();
    attr_dictionary_process(x, d);
    makeDataView(x);
    // Covers watchpoints set before the window was opened; those set later arrive through
    // windowAdded.
    for (t_object *w : zov::patcher::watchpoints())
        addRow(x, w);
    g_viewer = x;
    jbox_ready(&x->b);
    return x;
}

void viewerFree(t_tapviewer *x)
{
    if (g_viewer == x)
        g_viewer = nullptr;
    // viewerNew may free the object before its vector and data view are made, so both are tested.
    if (x->rows) {
        // Freed directly and not through dropRow, which would erase from the vector during this
        // walk. Each row detaches from its watchpoint in rowFree.
        for (t_tapdisplay *row : *x->rows)
            object_free(row);
        delete x->rows;
    }
    x->rows = nullptr;
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->b);
}

// The data view gets its on-screen part for each view of the patcher that appears, and the next
// function takes it down for the same view.
void viewerNewView(t_tapviewer *x, t_object *view) { jdataview_patchervis(x->dv, view, &x->b.b_ob); }
void viewerFreeView(t_tapviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

t_atom_long viewerContainerSize(t_tapviewer *x, t_atom_long width, t_atom_long height)
{
    return fillContainer(&x->b.b_ob, width, height);
}

void viewerNotify(t_tapviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    jbox_notify(&x->b, s, msg, sender, data);
}

void addColour(t_class *c, const char *name, long offset, const char *def)
{
    // Four doubles at the given offset, matching the layout of t_jrgba, with no separate count
    // field, so the length is fixed.
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, asMethod(&jgraphics_attr_setrgba),
                                           0, offset));
    class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "default", sym("float64"), 0, def);
}

// The handlers take raw C pointers, so they are marked as not callable with ordinary typed
// messages.
void addMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

void registerViewer()
{
    t_class *c = class_new("tapviewer", asMethod(&viewerNew), asMethod(&viewerFree), sizeof(t_tapviewer), nullptr,
                           ATOM_VARLIST, 0);
    // Needed for the dictionary that viewerNew insists on.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x42000);
    // Both flags together keep the data view from being set from outside; the pointer is managed
    // by viewerNew and viewerFree alone.
    class_addattr(c, attr_offset_new("dv", sym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_tapviewer, dv)));
    addColour(c, "brgba", offsetof(t_tapviewer, brgba), "1. 1. 1. 1.");
    addColour(c, "frgba", offsetof(t_tapviewer, frgba), "0.95 0.95 0.95 1.");
    addColour(c, "frgba2", offsetof(t_tapviewer, frgba2), "0.65 0.67 0.75 1.");
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr, offsetof(t_tapviewer, rowheight)));
    class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "18");
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    addMessage(c, asMethod(&viewerNotify), "notify");
    addMessage(c, asMethod(&viewerNewView), "newpatcherview");
    addMessage(c, asMethod(&viewerFreeView), "freepatcherview");
    addMessage(c, asMethod(&viewerContainerSize), "containersizechange");
    addMessage(c, asMethod(&getCellText), "getcelltext");
    addMessage(c, asMethod(&getCellValue), "getcellvalue");
    addMessage(c, asMethod(&getCellMenu), "getcellmenu");
    addMessage(c, asMethod(&getRowObject), "getrowobject");
    addMessage(c, asMethod(&selected), "selected");
    addMessage(c, asMethod(&numberPaint), "number_paint");
    addMessage(c, asMethod(&numberComponent), "number_rowcomponent");
    addMessage(c, asMethod(&numberSetValue), "number_setvalue");
    addMessage(c, asMethod(&actionComponent), "action_rowcomponent");
    addMessage(c, asMethod(&actionSetValue), "action_setvalue");
    addMessage(c, asMethod(&columnClue), "columnclue");
    class_register(sym("box"), c);
    // viewerNew refuses to work until this is set, and startWatchpointWindow takes it as the sign
    // that registration has been done.
    g_viewerClass = c;
}

/* ---- the controller ---- */

t_dictionary *readWidths() { return g_prefs.read ? g_prefs.read() : g_keptWidths; }

void writeWidths(t_dictionary *d)
{
    // With a preference writer installed the widths go there; otherwise a copy is kept in memory,
    // so the caller keeps ownership of what it passed.
    if (g_prefs.write) {
        g_prefs.write(d);
        return;
    }
    if (g_keptWidths)
        object_free(g_keptWidths);
    g_keptWidths = d ? dictionary_clone(d) : nullptr;
}

void rememberRect(t_object *view);

/* The window's view is hidden (closing hides it before the patcher goes): its place and the
   column widths are kept for the next window. */
void viewInvisible(t_tapcontroller *x, t_object *view)
{
    rememberRect(view);
    // The old dictionary is dropped and the pointer cleared before saving, which puts a new one
    // there. Without a viewer it stays null and the stored widths are left as they were.
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    if (g_viewer)
        jdataview_savecolumnwidths(g_viewer->dv, &x->widths);
    if (x->widths)
        writeWidths(x->widths);
}

long updateCommand(t_tapcontroller *x, t_symbol *command, long *handled)
{
    if (handled)
        *handled = 1;
    // The command is reported as handled even when disabled; the return value alone tells whether
    // it is enabled.
    return object_commandenabled(&x->ob, command);
}

void rememberRect(t_object *view)
{
    double r[4];
    // Anything other than four values leaves the remembered place untouched.
    if (view && object_attr_getdouble_array(view, sym("rect"), 4, r) == 4) {
        t_atom a[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(a + i, r[i]);
        setTapWindowRect(4, a);
    }
}

void controllerNotify(t_tapcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg != sym("free") || sender != x->patcher)
        return;
    // The patcher is already being freed here. Clearing the pointer before freeing x keeps
    // controllerFree from freeing it a second time.
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    object_free(x);
}

void controllerFree(t_tapcontroller *x)
{
    if (x->viewer)
        object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
    if (t_object *p = x->patcher) {
        // Detached before it is freed, so its "free" message does not reach controllerNotify,
        // which would free this controller again.
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    // Lets the next tapcontroller_show build a new controller and window.
    if (g_controller == x)
        g_controller = nullptr;
}

void registerController()
{
    // No constructor is given: controllers come from object_alloc in makeController, and rows
    // likewise in addRow.
    t_class *c = class_new("tapcontroller", nullptr, asMethod(&controllerFree), sizeof(t_tapcontroller), nullptr, 0);
    addMessage(c, asMethod(&controllerNotify), "notify");
    addMessage(c, asMethod(&viewInvisible), "patcherview_invis");
    addMessage(c, asMethod(&updateCommand), "updatecommand");
    class_register(sym("nobox"), c);
    g_controllerClass = c;

    t_class *r = class_new("tapdisplay", nullptr, asMethod(&rowFree), sizeof(t_tapdisplay), nullptr, 0);
    addMessage(r, asMethod(&rowNotify), "notify");
    class_register(sym("nobox"), r);
    g_rowClass = r;
}

t_object *makePatcher()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @noedit 1 @presentation 0 "
                  "@toolbarid \"\"",
                  g_rect[0], g_rect[1], g_rect[2], g_rect[3], "Watchpoints", 1.0, 1.0, 1.0, 1.0);
    // The finished text is passed as an argument, so a percent sign in it would not be read as a
    // format.
    t_dictionary *d = dictionary_sprintf("%s", text);
    t_object *patcher = newToolWindowPatcher(d);
    if (d)
        object_free(d);
    return patcher;
}

t_object *makeViewer(t_object *patcher)
{
    t_rect r{};
    // Used for its size only: the viewer box starts at 0, 0 and covers the whole patcher.
    jpatcher_get_rect(patcher, &r);
    t_dictionary *box = dictionary_new();
    dictionary_appendsym(box, sym("zovclass"), sym("tapviewer"));
    const t_atom rect[4] = {zov::floatAtom(0), zov::floatAtom(0), zov::floatAtom(r.width), zov::floatAtom(r.height)};
    dictionary_appendatoms(box, sym("patching_rect"), 4, const_cast<t_atom *>(rect));
    dictionary_appendsym(box, sym("fontname"), systemfontsym());
    // These entries override the class defaults, for instance row height 21 in place of 18.
    dictionary_appendfloat(box, sym("fontsize"), 14.0);
    dictionary_appendfloat(box, sym("rowheight"), 21.0);
    const t_atom frgba[4] = {zov::floatAtom(.97), zov::floatAtom(.97), zov::floatAtom(.89), zov::floatAtom(1.0)};
    dictionary_appendatoms(box, sym("frgba"), 4, const_cast<t_atom *>(frgba));
    const t_atom brgba[4] = {zov::floatAtom(1), zov::floatAtom(1), zov::floatAtom(1), zov::floatAtom(1)};
    dictionary_appendatoms(box, sym("brgba"), 4, const_cast<t_atom *>(brgba));
    t_dictionary *outer = dictionary_new();
    dictionary_appenddictionary(outer, sym("box"), reinterpret_cast<t_object *>(box));
    t_object *made = newobject_fromdictionary(patcher, outer);
    // The box dictionary is now part of the outer one, so this single call releases both.
    object_free(outer);
    return made;
}

t_tapcontroller *makeController()
{
    auto *x = static_cast<t_tapcontroller *>(object_alloc(g_controllerClass));
    if (!x)
        return nullptr;
    g_controller = x;
    x->patcher = makePatcher();
    // Attached so that closing the window, which frees the patcher, also ends the controller
    // through controllerNotify.
    if (x->patcher)
        object_attach_byptr_register(x, x->patcher, sym("nobox"));
    // Cloned because the controller frees its widths, while the source belongs to the preferences
    // or to g_keptWidths.
    if (t_dictionary *w = readWidths())
        x->widths = dictionary_clone(w);
    t_object *box = x->patcher ? makeViewer(x->patcher) : nullptr;
    if (box) {
        x->viewer = box;
        object_attach_byptr_register(x, box, sym("box"));
    } else {
        // The controller is still returned after this error; its patcher can be shown, only
        // without the table.
        object_error(&x->ob, "could not make tapviewer");
    }
    return x;
}

void windowAdded(t_object *watchpoint)
{
    // Without a viewer there is nothing to miss: viewerNew lists the existing watchpoints when it
    // is made.
    if (g_viewer)
        addRow(g_viewer, watchpoint);
}

} // namespace zov::view::tapwindowunit

namespace zov::view {

void redrawWatchpoints()
{
    namespace u = zov::view::tapwindowunit;
    // A watchpoint without a cord has nothing to repaint on a canvas and is passed over.
    for (t_object *w : zov::patcher::watchpoints())
        if (t_object *cord = zov::patcher::watchpointCord(w))
            jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(cord));
    PatchlineBadgeComponent::repaintAll();
    // Rows are redrawn only while the window has a view; a hidden one has nothing on the screen.
    if (u::g_viewer && u::g_controller && u::g_controller->patcher && jpatcher_get_firstview(u::g_controller->patcher))
        for (u::t_tapdisplay *row : *u::g_viewer->rows)
            jdataview_redrawrow(u::g_viewer->dv, row);
}

} // namespace zov::view

namespace zov::view::tapwindowunit {

} // namespace zov::view::tapwindowunit

namespace tw = zov::view::tapwindowunit;

// Opens the window or brings back the existing one. While a controller lives it is reused, so
// there is one table at a time. Before startWatchpointWindow has run, the call does nothing.
extern "C" void tapcontroller_show(void)
{
    if (!tw::g_controllerClass)
        return;
    tw::t_tapcontroller *x = tw::g_controller ? tw::g_controller : tw::makeController();
    if (!x || !x->patcher)
        return;
    // Only for a window without a view: in one already open, this would undo the user's current
    // column widths.
    if (!jpatcher_get_firstview(x->patcher) && tw::g_viewer && x->widths)
        jdataview_restorecolumnwidths(tw::g_viewer->dv, x->widths);
    object_method(x->patcher, tw::sym("vis"));
    // The view is looked up again because "vis" may just have made it; the controller becomes its
    // owner.
    if (t_object *view = jpatcher_get_firstview(x->patcher))
        object_attr_setobj(view, tw::sym("owner"), &x->ob);
}

namespace zov::view {

void startWatchpointWindow()
{
    // A second call must not register the classes again.
    if (tw::g_viewerClass)
        return;
    tw::registerViewer();
    tw::registerController();
    // Bound to a symbol, so the function can be found by name without linking to this layer.
    tw::sym("tapcontroller_show")->s_thing = reinterpret_cast<void *>(&tapcontroller_show);
    zov::patcher::WatchpointWindowSeams s;
    s.added = &tw::windowAdded;
    zov::patcher::setWatchpointWindowSeams(s);
}

void setTapWindowPreferences(const TapWindowPreferences &p) { tw::g_prefs = p; }

std::array<double, 4> tapWindowRect()
{
    // An open window answers with its present place, otherwise the remembered one is given.
    t_object *view = tw::g_controller && tw::g_controller->patcher ? jpatcher_get_firstview(tw::g_controller->patcher)
                                                                    : nullptr;
    double r[4];
    if (view && object_attr_getdouble_array(view, tw::sym("rect"), 4, r) == 4)
        return {r[0], r[1], r[2], r[3]};
    return {tw::g_rect[0], tw::g_rect[1], tw::g_rect[2], tw::g_rect[3]};
}

void setTapWindowRect(long argc, t_atom *argv) { toolWindowRect(argc, argv, tw::g_rect); }

t_object *tapWindowPatcher() { return tw::g_controller ? tw::g_controller->patcher : nullptr; }
t_object *tapWindowDataView() { return tw::g_viewer ? tw::g_viewer->dv : nullptr; }

std::vector<t_object *> tapWindowRows()
{
    // The rows stay owned by the viewer; a pointer from this list is good only until its
    // watchpoint goes or the viewer is freed.
    std::vector<t_object *> out;
    if (tw::g_viewer)
        for (tw::t_tapdisplay *row : *tw::g_viewer->rows)
            out.push_back(&row->ob);
    return out;
}

std::string tapCellText(t_object *row, const char *column)
{
    // The cast is unchecked, so the object must be a row as given by tapWindowRows.
    return tw::cellText(reinterpret_cast<tw::t_tapdisplay *>(row), tw::sym(column));
}

void tapChoose(t_object *row, const char *column, long index)
{
    if (!tw::g_viewer)
        return;
    t_atom a;
    atom_setlong(&a, index);
    // Goes through the data view and so through the column's own value message: "action" with 3
    // ends in actionSetValue and sets "break/watch".
    jdataview_setcellvalue(tw::g_viewer->dv, tw::sym(column), row, 1, &a);
}

} // namespace zov::view
