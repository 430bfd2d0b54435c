/* The version-conflict window's three classes: the editor "resolveconflicts", the box
   "rcviewer" whose data view shows the conflicts, and "rcpreferences", the window rectangle
   kept in the device patcher's obex between openings. */
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "files/patcherload.h"
#include "data/dictionaryattributes.h"
#include "graphics/jgraphics.h"
#include "kernel/console.h"
#include "time/deferred.h"
#include "object/attributeattributes.h"
#include "object/methodforms.h"
#include "zov/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "projects/windows/conflicts.h"
#include "projects/windows/windowpatchers.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/dataview.h"
#include "zov/boxes.h"
#include "zov/commands.h"
#include "zov/dataview.h"
#include "zov/dispatch.h"
#include "zov/memory.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"
#include "zov/recentfiles.h"
#include "zov/translationlookup.h"

using namespace zov::projectwindows;

namespace {

// The object header has to stay first, because rcPrefs casts between a t_object pointer and this
// type. The rectangle is left, top, width, height: rcMakeWindow uses the last two as the viewer's
// size.
struct t_rcpreferences {
    t_object ob;
    double rect[4];
};

// All three are null until resolveconflicts_initclasses has run. The editor's pointer also serves
// as the mark that the classes were made.
t_class *g_editorClass = nullptr;
t_class *g_viewerClass = nullptr;
t_class *g_prefsClass = nullptr;

constexpr double kDefaultRect[4] = {200, 100, 660, 380};

// Carries a number in a pointer-sized message argument, widened through t_ptr_int so that the cast
// is between types of equal size.
void *rcWord(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }
// A row reference is not an address here: rcRefresh makes it from the row's number, counted from
// 1, and this turns it back.
long rcRow(t_rowref row) { return static_cast<long>(reinterpret_cast<t_ptr_int>(row)); }

/* The owner's collective as it is now: unfreezing lets go of it (and it is freed later), so an
   editor never keeps it past that. An editor without an owner keeps what it was given. */
t_xpcoll *rcEditorCollective(t_resolveconflicts *x)
{
    // The attribute is read again on each call, so the stored pointer is only as fresh as the last
    // call. Code that needs the collective should come through here and not read x->coll directly.
    if (x && x->owner)
        x->coll = reinterpret_cast<t_xpcoll *>(object_attr_getobj(x->owner, gensym("collective")));
    return x ? x->coll : nullptr;
}

// A viewer that has no editor yet gets null here, and with it no entry for any of its cells.
t_xpcoll *rcCollective(t_rcviewer *x) { return rcEditorCollective(x->rc_editor); }

// Walks the collective's list for each question, so no entry pointer is kept between callbacks. A
// row whose conflict has gone gives null, which each caller tests.
t_xpcentry *rcEntry(t_rcviewer *x, t_rowref row) { return conflictAt(rcCollective(x), rcRow(row)); }

/* Packed externals ('iLaX') show their dates without sizes. */
bool rcIsExternal(const t_xpcentry *e)
{
    // The code is put together by shifts, first letter in the highest byte, since the value of a
    // multi-character literal is left to the compiler.
    return e->e_type == (static_cast<uint32_t>('i') << 24 | static_cast<uint32_t>('L') << 16 |
                         static_cast<uint32_t>('a') << 8 | static_cast<uint32_t>('X'));
}

/* ---- the box ---- */

void rcGetCellText(t_rcviewer *x, t_symbol *column, t_rowref row, char *text, long maxlen)
{
    // With no entry, no buffer or an unknown column the function returns before writing, so the
    // caller's buffer keeps what it held.
    t_xpcentry *e = rcEntry(x, row);
    if (!e || !text || maxlen <= 0)
        return;
    std::string shown;
    if (column == gensym("name"))
        shown = e->e_filename ? e->e_filename->s_name : "";
    else if (column == gensym("device"))
        shown = conflictDateSizeText(e->e_moddate, e->e_size, rcIsExternal(e));
    else if (column == gensym("disk"))
        shown = conflictDateSizeText(e->e_diskmoddate, e->e_disksize, rcIsExternal(e));
    else if (column == gensym("action"))
        shown = conflictActionText(e->e_mergeaction);
    else
        return;
    // The text goes through "%s" because a file name may contain percent signs. A text longer than
    // the buffer is cut to maxlen - 1 bytes and still ends in a zero.
    std::snprintf(text, static_cast<std::size_t>(maxlen), "%s", shown.c_str());
}

void rcGetCellValue(t_rcviewer *x, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    // Only the action column has a value. The others leave count and values untouched.
    t_xpcentry *e = rcEntry(x, row);
    if (!e || column != gensym("action") || !count || !values || *count < 1)
        return;
    // The value is the menu position, not the merge action itself: 1 for the device's copy, 2 for
    // the disk's, 0 for undecided.
    atom_setlong(values, conflictActionValue(e->e_mergeaction));
    *count = 1;
}

void rcGetCellMenu(t_rcviewer *x, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
                   long *current)
{
    t_xpcentry *e = rcEntry(x, row);
    // count works both ways: it brings the room in items and takes back the number written. It is
    // read first and then zeroed, so each early return below reports an empty menu.
    const long room = count ? *count : 0;
    if (count)
        *count = 0;
    // Three is the number of items conflictActionMenu returns. A menu with more items needs this
    // limit raised with it, or the loop below would write past the caller's array.
    if (!e || column != gensym("action") || !items || room < 3)
        return;
    // The wording depends on this entry's two dates, so the menu is made anew for each row.
    const std::vector<std::string> menu = conflictActionMenu(e->e_moddate, e->e_diskmoddate);
    for (std::size_t i = 0; i < menu.size(); ++i)
        atom_setsym(items + i, gensym(menu[i].c_str()));
    *count = static_cast<long>(menu.size());
    if (enabled)
        *enabled = nullptr; /* all enabled */
    // The position of the item to mark as current, on the same scale that rcActionSetValue
    // receives.
    if (current)
        *current = conflictActionValue(e->e_mergeaction);
}

/* The action cell is red and bold until a version is chosen. */
bool rcUndecided(t_rcviewer *x, t_symbol *column, t_rowref row)
{
    // Any action other than the two versions counts as undecided, not just MERGEACTION_UNKNOWN. A
    // missing entry does not, so an outdated row is not painted as a warning.
    t_xpcentry *e = rcEntry(x, row);
    return e && column == gensym("action") && e->e_mergeaction != MERGEACTION_USECOLLECTIVE &&
           e->e_mergeaction != MERGEACTION_USEDISK;
}

void rcGetCellTextColor(t_rcviewer *x, t_symbol *column, t_rowref row, t_jrgba *color)
{
    // Written only for an undecided cell; otherwise the colour the caller passed in stands.
    if (color && rcUndecided(x, column, row))
        *color = t_jrgba{1, 0, 0, 1};
}

void rcGetCellTextStyle(t_rcviewer *x, t_symbol *column, t_rowref row, long *style, long *)
{
    if (style && rcUndecided(x, column, row))
        *style = 1; /* bold */
}

// The data view calls this with the chosen menu position. A position that conflictActionForValue
// does not know changes nothing. Position 0 stores MERGEACTION_UNKNOWN, which makes the cell red
// and bold again.
void rcActionSetValue(t_rcviewer *x, t_symbol *column, t_rowref row, long count, t_atom *values)
{
    t_xpcentry *e = rcEntry(x, row);
    t_atom_long action = 0;
    if (!e || count < 1 || !values || !conflictActionForValue(static_cast<long>(atom_getlong(values)), &action))
        return;
    // The entry is changed before the redraw, because text, colour and style are all derived from
    // the entry's action when the cell is asked for them.
    xpcentry_setmergeaction(e, action);
    if (x->rc_dv)
        jdataview_redrawrow(x->rc_dv, row);
    (void)column;
}

/* Opens the file unless a window already shows it, then brings it up; what opened, or null. */
t_object *rcOpenShown(const char *name, short folder, uint32_t type)
{
    // A folder of 0 is refused like a missing name.
    if (!name || !*name || !folder)
        return nullptr;
    // "vis" is sent only if the opened object has that method, since what is loaded depends on the
    // file's type.
    auto *made = static_cast<t_object *>(fileload_unique(name, folder, type, 1));
    if (made && zgetfn(made, gensym("vis")))
        object_method(made, gensym("vis"));
    return made;
}

/* A double click on a version cell opens that copy: the device's from the collective's volume,
   the disk's from the folder it was found in (which joins the recent files). */
void rcDoubleClick(t_rcviewer *x, t_symbol *column, t_rowref row)
{
    t_xpcentry *e = rcEntry(x, row);
    t_xpcoll *coll = rcCollective(x);
    if (!e || !coll || !e->e_filename)
        return;
    const char *name = e->e_filename->s_name;
    // Any column other than these two ignores the double click, and so does a disk cell whose date
    // is 0.
    if (column == gensym("device")) {
        rcOpenShown(name, coll->c_vol, e->e_type);
    } else if (column == gensym("disk") && e->e_diskmoddate != 0) {
        // Only a file that really opened is added to the recent files.
        if (rcOpenShown(name, e->e_diskpath, e->e_type))
            recent_add(name, e->e_diskpath, e->e_type);
    }
}

/* A menu painted as the cell's text (red and bold until a version is chosen) whose choice comes
   back as the item's position: the items' texts say "Newer" or "Older", never the value. */
void rcActionRowComponent(t_rcviewer *, t_symbol *, t_rowref, long *kind, long *options, t_symbol **)
{
    constexpr long kIndexValue = 1, kPaintedAsText = 4;
    if (kind)
        *kind = 5; /* a menu */
    // Comes to 1 | 4 = 5, the same number as the kind above but a separate answer.
    if (options)
        *options = kIndexValue | kPaintedAsText;
}

// The data view draws inside the box's own patcher view, so it has to be told of each view that
// appears. rcFreeView is the counterpart for each view that goes.
void rcNewView(t_rcviewer *x, t_object *view)
{
    if (x->rc_dv)
        jdataview_patchervis(x->rc_dv, view, &x->rc_box.b_ob);
}

void rcFreeView(t_rcviewer *x, t_object *view)
{
    if (x->rc_dv)
        jdataview_patcherinvis(x->rc_dv, view);
}

// Keeps the top left corner and stretches the box to the container's right and bottom edges: at x
// = 10 in a container 300 wide, the width becomes 290. A container smaller than the offset gives
// 0, never a negative size. The window's viewer sits at 0, 0 and so fills it.
void rcContainerSize(t_rcviewer *x, double width, double height)
{
    t_rect r{};
    jbox_get_patching_rect(&x->rc_box.b_ob, &r);
    r.width = std::max(0.0, width - r.x);
    r.height = std::max(0.0, height - r.y);
    jbox_set_patching_rect(&x->rc_box.b_ob, &r);
}

// Nothing is handled here; the box's standard handling answers for this class.
t_zov_err rcNotify(t_rcviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->rc_box, s, msg, sender, data);
}

// A column that cannot be made is skipped and the caller goes on with the next one, so the view
// may end up with fewer columns.
void rcAddColumn(t_object *dv, const char *name, const char *label, long width, long widest)
{
    t_object *column = jdataview_addcolumn(dv, gensym(name), nullptr, 1);
    if (!column)
        return;
    jcolumn_setlabel(column, gensym_tr(label));
    jcolumn_setminwidth(column, 35);
    jcolumn_setmaxwidth(column, widest);
    jcolumn_setwidth(column, width);
    jcolumn_sethideable(column, 1);
    // These names must match the methods registered in resolveconflicts_initclasses. Each column
    // gets them, and rcUndecided limits their effect to the action column.
    jcolumn_setcelltextcolormsg(column, gensym("getcelltextcolor"));
    jcolumn_setcelltextstylemsg(column, gensym("getcelltextstyle"));
}

// The order matters: defaults first, then the data view and its columns, then the attributes from
// the dictionary, then the settings that depend on those attributes, and jbox_ready last, when the
// box can be drawn.
void *rcNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_rcviewer *>(zov::toolkitboxes::newWidgetBox(g_viewerClass, argc, argv, &d, 67));
    if (!x)
        return nullptr;
    // The same numbers stand as text in the class's attribute defaults in
    // resolveconflicts_initclasses; change both together.
    x->rc_brgba = {1, 1, 1, 1};
    x->rc_frgba = {0.96, 0.96, 0.96, 1};
    x->rc_frgba2 = {0.65, 0.67, 0.75, 1};
    x->rc_rowheight = 14;
    x->rc_editor = nullptr;
    // If this gives null the box is still made. That is why the other methods test rc_dv before
    // they use it.
    x->rc_dv = jdataview_new();
    if (x->rc_dv) {
        // The box is the client, so the cell messages go to the methods registered on its class.
        jdataview_setclient(x->rc_dv, &x->rc_box.b_ob);
        rcAddColumn(x->rc_dv, "name", "Name", 200, 450);
        rcAddColumn(x->rc_dv, "device", "Device Version", 160, 250);
        rcAddColumn(x->rc_dv, "action", "Action", 140, 250);
        rcAddColumn(x->rc_dv, "disk", "Disk Version", 160, 250);
        // Only the action column gets a menu, and only its choices are sent back. It is looked up
        // by name because rcAddColumn returns nothing.
        if (t_object *action = jdataview_getnamedcolumn(x->rc_dv, gensym("action"))) {
            jcolumn_setrowcomponentmsg(action, gensym("action_rowcomponent"));
            jcolumn_setvaluemsg(action, gensym("action_setvalue"), nullptr, nullptr);
        }
        jdataview_setcolumnheaderheight(x->rc_dv, 20); /* the columns' labels */
        jdataview_setautosizeright(x->rc_dv, 1);
        jdataview_setdragenabled(x->rc_dv, 0);
    }
    // Comes after the defaults so that given attributes replace them, and before the data view's
    // settings so that those see the result: the editor's window asks for a row height of 22,
    // which replaces the 14 set above.
    attr_dictionary_process(x, d);
    if (x->rc_dv) {
        // The row height and the font are handed over just once, here. The fraction of the height
        // is dropped.
        jdataview_setheight(x->rc_dv, static_cast<long>(x->rc_rowheight));
        if (t_symbol *font = object_attr_getsym(x, gensym("fontname")))
            jdataview_setfontname(x->rc_dv, font);
        jdataview_setfontsize(x->rc_dv, object_attr_getfloat(x, gensym("fontsize")));
    }
    jbox_ready(&x->rc_box);
    return x;
}

// The pointer is cleared before the data view is freed, so a callback that arrives during the
// freeing finds null and leaves it alone. The box itself goes last, since the data view refers to
// it as its client.
void rcFree(t_rcviewer *x)
{
    if (t_object *dv = x->rc_dv) {
        x->rc_dv = nullptr;
        object_free(dv);
    }
    jbox_free(&x->rc_box);
}

// The setter shared by the three colours: attr tells which one to store, and the redraw makes it
// visible.
t_zov_err rcSetColour(t_rcviewer *x, t_object *attr, long ac, t_atom *av)
{
    jgraphics_attr_setrgba(&x->rc_box.b_ob, attr, ac, av);
    jbox_redraw(&x->rc_box);
    return ZOV_ERR_NONE;
}

// Declares four doubles at the given offset in t_rcviewer. The fallback text is the attribute's
// default, in the same order as the array.
void rcColour(t_class *c, const char *name, long offset, const char *fallback)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, zov::asMethod(&rcSetColour), 0,
                                           offset));
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, fallback);
}

/* ---- the editor ---- */

t_rcpreferences *rcPrefs(t_object *owner, bool make)
{
    // With make false a missing record gives null and the caller falls back on kDefaultRect. With
    // make true a record is created, so that a closing window has somewhere to put its rectangle.
    t_object *found = nullptr;
    if (object_obex_lookup(owner, gensym("resolveconflicts_editor_prefs"), &found) == ZOV_ERR_NONE && found)
        return reinterpret_cast<t_rcpreferences *>(found);
    if (!make)
        return nullptr;
    auto *p = static_cast<t_rcpreferences *>(object_alloc(g_prefsClass));
    if (!p)
        return nullptr;
    // object_alloc runs no constructor of this type, so the rectangle gets its start values here,
    // before the record can be found through the obex.
    std::memcpy(p->rect, kDefaultRect, sizeof p->rect);
    object_obex_store(owner, gensym("resolveconflicts_editor_prefs"), &p->ob);
    return p;
}

// Each field is cleared before the call that may send notifications, so rcEditorNotify, if reached
// from here, no longer recognises the sender and does not free the editor a second time. Both
// halves are skipped when their pointer is already null, so a repeated call does nothing.
void rcDetach(t_resolveconflicts *x)
{
    if (t_object *owner = x->owner) {
        x->owner = nullptr;
        object_detach_byptr(x, owner);
        // Replaces the stored reference with null; otherwise the next resolveconflicts_show would
        // find an editor that has been freed.
        object_obex_storeflags(owner, gensym("resolveconflicts_editor"), nullptr, OBJ_FLAG_REF);
    }
    // The viewer lives in this patcher, so its pointer is dropped together with the patcher's.
    if (t_object *patcher = x->patcher) {
        x->patcher = nullptr;
        x->viewer = nullptr;
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
}

void rcEditorFree(t_resolveconflicts *x) { rcDetach(x); }

// Runs later from the queue and works on the owner alone. The editor that queued it has been freed
// by then.
void rcUnfreezeOwner(t_object *owner, t_symbol *, long, t_atom *) { object_method(owner, gensym("unfreeze")); }

// The editor is attached to both its window and its owner, and ends when either is freed. Which
// one it was decides what still has to be taken down.
t_zov_err rcEditorNotify(t_resolveconflicts *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // A null sender must not get through: x->patcher or x->owner may be null too, and the
    // comparisons below would then match.
    if (msg != gensym("free") || !sender)
        return ZOV_ERR_NONE;
    if (sender == x->patcher) {
        /* The window goes: its rectangle is kept for the next opening, and a device still
           frozen is unfrozen with the choices made (later: the window is being freed now). */
        if (t_object *view = jpatcher_get_firstview(x->patcher))
            if (t_rcpreferences *p = x->owner ? rcPrefs(x->owner, true) : nullptr)
                object_attr_getdouble_array(view, gensym("rect"), 4, p->rect);
        // Queued on the owner, not on x, because x is freed a few lines below. Without a
        // collective there is nothing to unfreeze.
        if (x->owner && rcEditorCollective(x))
            defer_low(x->owner, zov::asMethod(&rcUnfreezeOwner), nullptr, 0, nullptr);
        // Cleared so that rcDetach, run by object_free below, does not free a window that is
        // already being freed. It still detaches from the owner and removes the stored reference.
        // x must not be used after that.
        x->patcher = nullptr;
        x->viewer = nullptr;
        object_free(x);
    } else if (sender == x->owner) {
        // The owner is already going, so rcDetach must not touch it. With this field null it only
        // closes the window, and no unfreeze is queued.
        x->owner = nullptr;
        object_free(x);
    }
    return ZOV_ERR_NONE;
}

// Brings the number of rows in line with the number of conflicts. Rows are numbered 1 to n without
// gaps, so only the end of the range changes: from 2 rows to 4 adds 3 and 4, from 4 to 2 removes 4
// and then 3.
void rcRefresh(t_resolveconflicts *x)
{
    t_object *dv = x->viewer ? x->viewer->rc_dv : nullptr;
    if (!dv)
        return;
    t_xpcoll *coll = rcEditorCollective(x);
    // Without a collective the count is 0 and all rows are removed.
    const long n = coll ? static_cast<long>(xpcentry_countconflicts(coll)) : 0;
    long shown = jdataview_getnumrows(dv);
    // An equal count does not mean equal contents: the entries behind the rows may have changed,
    // so each row is drawn again.
    if (shown == n) {
        for (long r = 1; r <= n; ++r)
            jdataview_redrawrow(dv, reinterpret_cast<t_rowref>(static_cast<t_ptr_int>(r)));
    }
    while (shown < n) {
        // Incremented before use, so the new reference is one past the last row. The removal below
        // decrements after use and so takes the last row itself.
        auto row = reinterpret_cast<t_rowref>(static_cast<t_ptr_int>(++shown));
        jdataview_addrow(dv, row);
        jdataview_showrow(dv, row);
    }
    while (shown > n) {
        auto row = reinterpret_cast<t_rowref>(static_cast<t_ptr_int>(shown--));
        jdataview_deleterow(dv, row);
    }
    jdataview_resort(dv);
}

t_zov_err rcRefreshCommand(t_resolveconflicts *x, t_symbol *, long, t_atom *, t_atom *)
{
    rcRefresh(x);
    return ZOV_ERR_NONE;
}

// Posts the conflicts with the numbers the window's rows use.
t_zov_err rcListCommand(t_resolveconflicts *x, t_symbol *, long, t_atom *, t_atom *)
{
    for (long i = 1;; ++i) {
        // The loop has no count of its own: it ends at the first number for which conflictAt finds
        // nothing. With no collective that is number 1, and nothing is posted.
        t_xpcentry *e = conflictAt(rcEditorCollective(x), i);
        if (!e)
            break;
        const bool external = rcIsExternal(e);
        object_post(&x->ob, "conflict %ld: %s: device (%s), disk (%s)", i, e->e_filename ? e->e_filename->s_name : "",
                    conflictDateSizeText(e->e_moddate, e->e_size, external).c_str(),
                    conflictDateSizeText(e->e_diskmoddate, e->e_disksize, external).c_str());
    }
    return ZOV_ERR_NONE;
}

// The enabling function for commands that are available whatever is selected.
long rcAlways(t_resolveconflicts *) { return 1; }

/* The first selected row of the window's view, 0 when none. */
long rcFirstSelectedRow(t_resolveconflicts *x)
{
    // Selection belongs to a patcher view, so both the data view and the window's first view are
    // needed.
    t_object *dv = x->viewer ? x->viewer->rc_dv : nullptr;
    t_object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    if (!dv || !view)
        return 0;
    long count = 0;
    t_rowref *rows = nullptr;
    // The array comes from the data view but is released here, even when it holds no rows.
    jdataview_getselectedrowsforview(dv, view, &count, &rows);
    const long row = count > 0 && rows ? rcRow(rows[0]) : 0;
    if (rows)
        sysmem_freeptr(rows);
    return row;
}

long rcRowSelected(t_resolveconflicts *x) { return rcFirstSelectedRow(x) != 0; }

/* Shows the first selected conflict's disk copy in the file manager. */
t_zov_err rcRevealCommand(t_resolveconflicts *x, t_symbol *, long, t_atom *, t_atom *)
{
    // Row 0, the answer for no selection, makes conflictAt return null, so that case ends in the
    // test below.
    t_xpcentry *e = conflictAt(rcEditorCollective(x), rcFirstSelectedRow(x));
    // The workspace class is looked up first, so object_new is not called for a class that is not
    // there.
    if (!e || !e->e_filename || !e->e_diskpath || !class_findbyname(gensym("nobox"), gensym("workspace")))
        return ZOV_ERR_NONE;
    if (auto *workspace = static_cast<t_object *>(object_new(gensym("nobox"), gensym("workspace")))) {
        // The workspace object is needed for this one message only and is freed straight after it.
        object_method(workspace, gensym("revealinfinder"), rcWord(e->e_diskpath), e->e_filename->s_name);
        object_free(workspace);
    }
    return ZOV_ERR_NONE;
}

t_atom_long rcUpdateCommand(t_resolveconflicts *x, t_symbol *name, t_atom_long *enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

// x->owner must be set before this is called, since the title is made from its name. Fills in
// x->viewer itself but only returns the patcher; the caller stores that.
t_object *rcMakeWindow(t_resolveconflicts *x, const double rect[4])
{
    t_symbol *ownerName = object_attr_getsym(x->owner, gensym("name"));
    char title[1024] = {};
    std::snprintf(title, sizeof title, str_tr("%s Conflicts"), ownerName ? ownerName->s_name : "");
    /* The title goes in quoted: a device named like "@key value" must not become attributes. */
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid resolveconflictswindow",
        rect[0], rect[1], rect[2], rect[3], mayquote(title), 1.0, 1.0, 1.0, 1.0);
    // Null means no window; the editor then stays without patcher and viewer.
    t_object *patcher = newLockedWindowPatcher(d);
    if (!patcher)
        return nullptr;
    object_method_parse(patcher, gensym("window"), "flags noscroll", nullptr);
    // Attaching brings the window's "free" message to rcEditorNotify, which keeps the rectangle
    // and ends the editor.
    attachRegistering(&x->ob, patcher);
    t_symbol *font = systemfontsym();
    // The viewer starts at 0, 0 with the window's width and height, 660 by 380 for the default
    // rectangle; later size changes come through rcContainerSize. The font name is quoted because
    // it may contain spaces.
    x->viewer = reinterpret_cast<t_rcviewer *>(newobject_sprintf(
        patcher, "@zovclass rcviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 14. @rowheight 22.",
        0.0, 0.0, rect[2], rect[3], mayquote(font && *font->s_name ? font->s_name : "Arial")));
    // A missing viewer is reported but the window is still returned, and rcRefresh then does
    // nothing. The link back to the editor can only be set now that the box exists, so the viewer
    // has no conflicts to show while it is being made.
    if (!x->viewer)
        object_error(&x->ob, "could not make rcviewer");
    else
        x->viewer->rc_editor = x;
    return patcher;
}

} // namespace

extern "C" {

// May be called any number of times; resolveconflicts_show does so on each use. After the first
// run the test of g_editorClass returns at once.
void resolveconflicts_initclasses(void)
{
    if (g_editorClass)
        return;
    // Needs neither a new nor a free method: rcPrefs allocates the record directly, and it holds
    // nothing but numbers.
    t_class *prefs = class_new("rcpreferences", nullptr, nullptr, sizeof(t_rcpreferences), nullptr, 0);
    class_addattr(prefs, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<long>(offsetof(t_rcpreferences, rect))));
    class_register(gensym("nobox"), prefs);
    g_prefsClass = prefs;

    t_class *viewer = zov::toolkitboxes::newWidgetClass("rcviewer", zov::asMethod(&rcNew), zov::asMethod(&rcFree),
                                                        sizeof(t_rcviewer), JBOX_FONTATTR);
    // If the viewer class could not be made, the editor class is registered all the same.
    if (viewer) {
        // The names are an interface: the data view and the patcher send them as messages, and
        // rcAddColumn and rcNew hand some of them over as text. A renamed entry must be renamed
        // there too.
        const std::pair<const char *, method> direct[] = {
            {"notify", zov::asMethod(&rcNotify)},
            {"newpatcherview", zov::asMethod(&rcNewView)},
            {"freepatcherview", zov::asMethod(&rcFreeView)},
            {"getcelltext", zov::asMethod(&rcGetCellText)},
            {"getcellvalue", zov::asMethod(&rcGetCellValue)},
            {"getcellmenu", zov::asMethod(&rcGetCellMenu)},
            {"getcelltextcolor", zov::asMethod(&rcGetCellTextColor)},
            {"getcelltextstyle", zov::asMethod(&rcGetCellTextStyle)},
            {"action_setvalue", zov::asMethod(&rcActionSetValue)},
            {"action_rowcomponent", zov::asMethod(&rcActionRowComponent)},
            {"doubleclick", zov::asMethod(&rcDoubleClick)},
        };
        for (const auto &[name, fn] : direct)
            class_addmethod(viewer, fn, name, ATOM_NOTCALLABLE, 0);
        // Kept out of the table because this message has typed arguments, two floats.
        class_addmethod(viewer, zov::asMethod(&rcContainerSize), "containersizechange", ATOM_FLOAT, ATOM_FLOAT, 0);
        rcColour(viewer, "brgba", static_cast<long>(offsetof(t_rcviewer, rc_brgba)), "1. 1. 1. 1.");
        rcColour(viewer, "frgba", static_cast<long>(offsetof(t_rcviewer, rc_frgba)), "0.96 0.96 0.96 1.");
        rcColour(viewer, "frgba2", static_cast<long>(offsetof(t_rcviewer, rc_frgba2)), "0.65 0.67 0.75 1.");
        // Has no setter, so a new value is stored but reaches the data view only through rcNew.
        class_addattr(viewer, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr,
                                              static_cast<long>(offsetof(t_rcviewer, rc_rowheight))));
        class_addattr(viewer, attr_offset_new("dv", gensym("object"), 0, nullptr, nullptr,
                                              static_cast<long>(offsetof(t_rcviewer, rc_dv))));
        class_attr_addattr_parse(viewer, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
        class_register(gensym("box"), viewer);
        g_viewerClass = viewer;
    }

    // There is no new method: resolveconflicts_show allocates the editor and fills in its fields
    // itself.
    t_class *editor = class_new("resolveconflicts", nullptr, zov::asMethod(&rcEditorFree), sizeof(t_resolveconflicts),
                                nullptr, 0);
    class_addmethod(editor, zov::asMethod(&rcEditorNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(editor, zov::asMethod(&rcUpdateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    // Each command has a function that acts and one that says whether it is available. Revealing
    // needs a selected row, while listing and refreshing do not.
    class_addcommand(editor, zov::asMethod(&rcRevealCommand), zov::asMethod(&rcRowSelected), nullptr, "revealinfinder");
    class_addcommand(editor, zov::asMethod(&rcListCommand), zov::asMethod(&rcAlways), nullptr, "listconflicts");
    class_addcommand(editor, zov::asMethod(&rcRefreshCommand), zov::asMethod(&rcAlways), nullptr, "refreshconflicts");
    class_register(gensym("nobox"), editor);
    // Set last, so a set pointer means that the steps above have been done.
    g_editorClass = editor;
    /* The device patcher's own message. */
    if (t_class *patcher = class_findbyname(gensym("nobox"), gensym("jpatcher")))
        class_addmethod(patcher, zov::asMethod(&resolveconflicts_show), "resolveconflicts", 0);
}

// Keeps one editor for each patcher. A second request brings up the existing window and refreshes
// its rows instead of making another editor.
void resolveconflicts_show(t_object *patcher)
{
    resolveconflicts_initclasses();
    if (!patcher || !g_editorClass)
        return;
    t_object *found = nullptr;
    if (object_obex_lookup(patcher, gensym("resolveconflicts_editor"), &found) == ZOV_ERR_NONE && found) {
        auto *x = reinterpret_cast<t_resolveconflicts *>(found);
        // The editor may exist without a window if making it failed.
        if (x->patcher)
            object_method(x->patcher, gensym("vis"));
        rcRefresh(x);
        return;
    }
    auto *x = static_cast<t_resolveconflicts *>(object_alloc(g_editorClass));
    if (!x)
        return;
    // object_alloc gives no meaning to these fields, and rcMakeWindow and rcRefresh read them, so
    // they are all set before the window is made.
    x->patcher = nullptr;
    x->viewer = nullptr;
    x->owner = patcher;
    x->coll = reinterpret_cast<t_xpcoll *>(object_attr_getobj(patcher, gensym("collective")));
    // Nothing is created on opening: the record first appears when a window closes, and until then
    // the default rectangle is used.
    const t_rcpreferences *prefs = rcPrefs(patcher, false);
    x->patcher = rcMakeWindow(x, prefs ? prefs->rect : kDefaultRect);
    // Attached to the owner as well, so that its "free" message ends the editor and closes the
    // window.
    attachRegistering(&x->ob, patcher);
    /* Referred to, not owned: the editor frees itself when the owner goes. */
    object_obex_storeflags(patcher, gensym("resolveconflicts_editor"), &x->ob, OBJ_FLAG_REF);
    // The view is looked for after "vis" has shown the window. Setting the editor as its owner
    // ties the window's view to the object that has the commands.
    if (x->patcher) {
        object_method(x->patcher, gensym("vis"));
        if (t_object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
            object_attr_setobj(view, gensym("owner"), &x->ob);
    }
    // Comes last because it needs the viewer and the collective. The data view starts empty, so
    // this adds one row for each conflict.
    rcRefresh(x);
}

} // extern "C"
