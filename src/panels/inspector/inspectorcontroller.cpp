/*
 * Runs the attribute inspector in two forms: one shared controller for the inspector window, and
 * sidebar controllers looked up by holder in a process-wide table. Notices from the application,
 * the inspected view, the tab bar and the controller's own view arrive in controllerNotify and
 * mostly lead to inspectorcontroller_checkselection. That reads the target's selected boxes, or
 * falls back to its patcher, and has inspectorcontroller_setup replace the boxes inside a patcher
 * that is kept. inspectorcontroller_vis shows that patcher, so setup has to come first. Menu
 * commands act on the selected row, each behind its own enabler.
 */
#include "panels/inspector/inspectorcontroller.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/interface.h"
#include "app/preferences.h"
#include "box/jbox.h"
#include "docs/reference/referencepages.h"
#include "editing/clipboard.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/translationlookup.h"
#include "panels/inspector/inspectorinternal.h"
#include "panels/inspector/tabbar.h"
#include "panels/inspector/tabmemory.h"
#include "patcher/patchernotify.h"
#include "toolkit/dataview/dataview.h"
#include "view/toolwindows.h"
#include "zov/boxaccessors.h"
#include "zov/commands.h"
#include "zov/deferred.h"
#include "zov/dictionaryattributes.h"
#include "zov/jgraphics.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"
#include "zov/registration.h"
#include "zov/runcommand.h"

namespace {

t_class *g_controllerClass = nullptr; /* made once on the main thread */

/* Process-wide state, main thread only. */
struct ControllerState {
    t_inspectorcontroller *shared = nullptr;
    std::map<t_object *, t_inspectorcontroller *> sidebars; /* by the view's holder */
    // Place and size for the next window, as x, y, width, height. keepWindowRect changes the last
    // two values alone; the first two come from here or from the saved preference.
    double rect[4] = {200, 200, 500, 400};
    // Stays -1 until a tab change is recorded; chooseTab then picks by the inspector's inner flag
    // instead.
    t_atom_long tab = -1;
    t_atom_long showattrs = 0;
    char showheader = 0;
    char showpatcher = 0;
};

ControllerState &state()
{
    // A function-local static is built at the first call, so no other file's static initialisation
    // can reach it too early.
    static ControllerState s;
    return s;
}

t_object *appObject() { return static_cast<t_object *>(gensym("zov")->s_thing); }

bool alive(t_object *o) { return o && zov::live_object_contains(o); }

// Detaching comes first, so the deletion below does not come back to controllerNotify as a "free"
// notice. The box is deleted through its patcher, and just when both are still there; the caller's
// pointer is cleared in either case.
void freeBox(t_inspectorcontroller *x, t_object **box)
{
    if (!*box)
        return;
    object_detach_byptr(x, *box);
    if (x->patcher && alive(*box))
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(x->patcher), *box);
    *box = nullptr;
}

std::string quotedName(const char *text) { return mayquote(text); }

// The output is filled with the fallback before the lookup, so a lookup that writes nothing leaves
// a usable colour. The fallback is taken by value, which lets callers pass the same variable as
// both fallback and output.
void rgbOf(const char *name, t_jrgba fallback, t_jrgba *out)
{
    *out = fallback;
    jcolor_getcolor(gensym(name), out, nullptr);
}

/* The tab to show first: the object's own, its class's, else the global index. */
void chooseTab(t_inspectorcontroller *x)
{
    if (!x->tabbar || !x->inspector)
        return;
    t_jinspector *in = x->inspector;
    // An inspector that keeps its tab looks for a remembered name before it uses the index. The
    // tab stored on the object counts for a single inspected object; several objects go straight
    // to the tab of their class.
    if (in->savelasttab) {
        t_symbol *name = nullptr;
        if (objectlist_count(x->list) == 1 &&
            object_obex_lookup_symbol(objectlist_getfirst(x->list), gensym("inspector_tab"), &name) == ZOV_ERR_NONE &&
            name) {
            object_method(x->tabbar, gensym("symbol"), name);
            return;
        }
        if (t_symbol *classname = objectlist_classname(x->list))
            if (t_symbol *tab = zov::inspector::classTab(classname)) {
                object_method(x->tabbar, gensym("symbol"), tab);
                return;
            }
    }
    // The stored index wins when it is 0 or more. With -1 the choice is tab 1 for an inner
    // inspector and tab 0 for others.
    const t_atom_long global = state().tab;
    const t_atom_long index = global >= 0 ? global : (in->inner ? 1 : 0);
    object_method(x->tabbar, gensym("int"), index);
    /* The tab bar tells of its new tab; a tab bar already on it does not, so the view is
       selected here as well. */
    inspectorcontroller_change_view(x, index);
}

/* The patcher's default window rectangle. */
t_rect defaultRect(t_object *patcher)
{
    // These values stand if the attribute call writes nothing, so callers still get a rectangle
    // with a real size.
    double r[4] = {0, 0, 500, 400};
    object_attr_getdouble_array(patcher, gensym("defrect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

// Reads the boxes selected in the target into an array the caller has to release. A target that is
// gone gives a count of 0 and a null array, which inspectorcontroller_checkselection treats like
// an empty selection.
void readSelection(t_object *target, long *argc, t_atom **argv)
{
    *argc = 0;
    *argv = nullptr;
    if (alive(target))
        object_attr_getvalueof(target, gensym("selectedboxes"), argc, argv);
    /* A view answers one null atom for no selection. */
    if (*argc == 1 && !atom_getobj(*argv)) {
        // The one-atom array is released here, since the count of 0 tells the caller there is
        // nothing to look at.
        sysmem_freeptr(*argv);
        *argv = nullptr;
        *argc = 0;
    }
}

void layout(t_inspectorcontroller *x)
{
    inspector_resized(x->patcher, x->inspector, nullptr, x->tabbar, nullptr, nullptr, x->separator, x->tabheight);
}

// Ties to other objects are cut before anything is freed, so that they do not notify a controller
// that no longer exists.
void controllerFree(t_inspectorcontroller *x)
{
    if (x->target)
        object_detach_byptr(x, x->target);
    if (x->app)
        object_detach_byptr(x, x->app);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        t_object *patcher = x->patcher;
        // Cleared before the free, so code that reaches the controller while the patcher is going
        // finds no patcher to work on.
        x->patcher = nullptr;
        object_free(patcher);
    }
    objectlist_free(x->list);
    x->list = nullptr;
    if (x->columnwidths)
        object_free(x->columnwidths);
    x->columnwidths = nullptr;
}

// Makes a controller without patcher or boxes; inspectorcontroller_setup adds those. The sidebar
// flag is fixed here and decides later whether hidden views are skipped and whether a window
// rectangle is kept.
t_inspectorcontroller *newController(long sidebar)
{
    inspectorcontroller_initclass();
    auto *x = static_cast<t_inspectorcontroller *>(object_alloc(g_controllerClass));
    if (!x)
        return nullptr;
    x->dragging = 0;
    x->viewindex = 0;
    x->tabheight = 30;
    x->sidebar = sidebar;
    // A copy taken at creation: patcherInspectorCommand later changes its own controller and the
    // shared default, not controllers that already exist.
    x->showpatcher = state().showpatcher;
    x->app = appObject();
    // This attachment is what brings the application's "activewindow" changes to controllerNotify.
    if (x->app)
        object_attach_byptr_register(x, x->app, gensym("nobox"));
    return x;
}

/* The window's size, kept for the next window: the view's "rect", as the patcher's "defrect"
   takes it. Its place stays the one the window was shown at: the view tells where its content
   is, and a window manager puts the frame, not the content, at the place it is given, so
   keeping the content's place would move the next window by the frame each time. */
void keepWindowRect(t_object *view)
{
    double r[4] = {0, 0, 0, 0};
    // A view that is gone, an answer of other than four values, or an empty size leaves the last
    // good rectangle alone.
    if (!alive(view) || object_attr_getdouble_array(view, gensym("rect"), 4, r) != 4 || r[2] <= 0 || r[3] <= 0)
        return;
    // With 200, 200, 500, 400 stored and a view at 210, 230 sized 640 by 480, the result is 200,
    // 200, 640, 480.
    state().rect[2] = r[2];
    state().rect[3] = r[3];
    t_atom a[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(a + i, state().rect[i]);
    // All four values are written although two changed, because inspectorcontroller_initclass
    // accepts the preference only with a count of four.
    preferences_setatoms("inspectorwindow_rect", 4, a);
}

// Called when the patcher itself is being freed. The boxes in it and the view on it are dropped as
// pointers, without deleting them a second time, and the target is released so that its selection
// changes no longer reach a controller with nothing to show.
void windowPatcherFreed(t_inspectorcontroller *x)
{
    // The size has to be read before x->view is cleared below.
    if (!x->sidebar && x->view)
        keepWindowRect(x->view);
    x->patcher = nullptr;
    x->tabbar = nullptr;
    x->separator = nullptr;
    x->inspector = nullptr;
    x->view = nullptr;
    if (x->target) {
        object_detach_byptr(x, x->target);
        x->target = nullptr;
        // With the entry gone, the next setup for this holder makes a new controller instead of
        // finding this one.
        if (x->sidebar)
            state().sidebars.erase(x->holder);
        objectlist_free(x->list);
        x->list = nullptr;
    }
}

// Single entry for everything the controller is attached to. The sender is compared with the
// stored pointers to tell the cases apart, so a pointer must be cleared as soon as its object is
// freed or replaced; otherwise a new object at the same address could be mistaken for the old one.
t_zov_err controllerNotify(t_inspectorcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    // Holds the attribute's name for "attr_modified" and null for other messages, so the
    // comparisons with attr below fail by themselves for those.
    t_symbol *attr = msg == gensym("attr_modified") && data
                         ? static_cast<t_symbol *>(object_method(data, gensym("getname")))
                         : nullptr;
    if (msg == gensym("free")) {
        if (x->inspector && from == &x->inspector->box.b_ob) {
            x->inspector = nullptr;
        } else if (from == x->patcher) {
            windowPatcherFreed(x);
        } else if (from == x->view) {
            x->view = nullptr;
        } else if (from == x->target) {
            // The holder is the key of the sidebar table and is needed after the field has been
            // cleared.
            t_object *holder = x->holder;
            // Cleared at once, so controllerFree does not try to detach from an object that is
            // already going.
            x->target = nullptr;
            x->holder = nullptr;
            if (x->sidebar) {
                /* The table's entry goes with the controller: a later holder at the same
                   address must get a new one. */
                auto entry = state().sidebars.find(holder);
                // The entry is removed only while it still names this controller; another one may
                // have been entered under the same holder.
                if (entry != state().sidebars.end() && entry->second == x)
                    state().sidebars.erase(entry);
                // The free waits in the queue because the controller is still inside its own
                // notify method here.
                defer_low(x, zov::asMethod(&object_free), nullptr, 0, nullptr);
            } else {
                // The window controller is shared and outlives its targets, so it is set up
                // without one rather than freed.
                inspectorcontroller_setup(nullptr, 0, nullptr, 0);
            }
        }
        return ZOV_ERR_NONE;
    }
    if (from == x->app && attr == gensym("activewindow")) {
        inspectorcontroller_activewindow(x, object_attr_getobj(x->app, gensym("activewindow")));
    } else if (from == x->target && from) {
        if (attr == gensym("selectedboxes")) {
            // Selection changes during a drag are dropped, not recorded, as "enddrag" checks the
            // selection once itself. This test comes before the transaction test, so a change
            // during a drag does not set pending either.
            if (x->dragging)
                return ZOV_ERR_NONE;
            // Inside a transaction the change is only noted; rebuilding for each step would show
            // states in between.
            if (x->intransaction)
                x->pending = 1;
            else
                inspectorcontroller_checkselection(x, 0);
        } else if (msg == gensym("startdrag")) {
            x->dragging = 1;
        } else if (msg == gensym("enddrag")) {
            x->dragging = 0;
            inspectorcontroller_checkselection(x, 0);
        } else if (msg == gensym("begintransaction")) {
            x->intransaction = 1;
            x->pending = 0;
        } else if (msg == gensym("endtransaction")) {
            x->intransaction = 0;
            // The pending flag is passed as force. A selection touched during the transaction is
            // rebuilt even if it ends with the same boxes, while an untouched one gets the
            // ordinary check that skips equal lists. The flag is therefore cleared after the call,
            // not before.
            inspectorcontroller_checkselection(x, x->pending);
            x->pending = 0;
        }
    } else if (from == x->tabbar && from && attr == gensym("activetab")) {
        const t_atom_long index = object_attr_getlong(x->tabbar, gensym("activetab"));
        // The view changes first; the index is stored afterwards, and only for an inspector that
        // keeps its last tab.
        inspectorcontroller_change_view(x, index);
        if (x->inspector && x->inspector->savelasttab) {
            state().tab = index;
            preferences_setlong("inspector_tab", index);
        }
    } else if (from == x->view && from) {
        if (attr == gensym("visible") && patcherview_get_visible(x->view)) {
            // A hidden sidebar ignores selection changes, so it has to catch up when it becomes
            // visible.
            inspectorcontroller_checkselection(x, 0);
            layout(x);
        } else if (attr == gensym("rect")) {
            layout(x);
        }
    } else if (x->inspector && from == &x->inspector->box.b_ob && msg == gensym("redraw")) {
        object_method(x->inspector, gensym("selectview"), x->viewindex);
    }
    return ZOV_ERR_NONE;
}

/* Commands. A row is selected when the inspector answers "getselected" with one. */
t_attreditor *selectedRow(t_inspectorcontroller *x) { return zov::inspector::selectedRowOf(x->inspector); }

bool userCanSet(t_attreditor *row)
{
    // The row's first object answers for the whole row.
    t_object *first = zov::inspector::firstOf(row);
    return first && object_attr_usercanset(first, row->name);
}

using Command = t_zov_err (*)(t_inspectorcontroller *, t_symbol *, long, t_atom *, t_atom *);
using Enabler = long (*)(t_inspectorcontroller *, t_symbol *);

// Commands here pass 1 when they have run, 0 when there was no row, text or object to act on, and
// -1 when the target view is gone.
t_zov_err answer(t_atom *rv, t_atom_long value) { return zov::inspector::answerCommand(rv, value); }

t_zov_err addAttrCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_addinstance(x->inspector, nullptr, nullptr);
    return answer(rv, 1);
}

t_zov_err removeAttrCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_removeinstance(x->inspector, nullptr, selectedRow(x));
    return answer(rv, 1);
}

// Needs an inspector and does not test for one; the hasInspector enabler in the command table is
// the check. The same holds for the two column commands below.
t_zov_err revealCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    objectlist_show(x->inspector->inspectees);
    return answer(rv, 1);
}

void redrawRow(t_inspectorcontroller *x, t_attreditor *row)
{
    // The row pointer itself serves as the data view's row reference. Rows that are not visible
    // are skipped.
    if (x->inspector && x->inspector->dv && row->visible)
        jdataview_redrawrow(x->inspector->dv, reinterpret_cast<t_rowref>(row));
}

t_zov_err freezeCommand(t_inspectorcontroller *x, t_symbol *s, long, t_atom *, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    if (!row)
        return answer(rv, 0);
    // "freeze" works as a toggle and "unfreeze" clears. If one of three objects in the row is
    // already frozen, "freeze" finds it, the flag becomes false, and the attribute is unfrozen for
    // the whole list.
    const bool freeze = s == gensym("freeze") && !objectlist_attr_anyfrozen(row->list, row->name);
    objectlist_freeze(row->list, row->name, freeze ? 1 : 0);
    redrawRow(x, row);
    return answer(rv, 1);
}

t_zov_err showAttrsCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_object *column = jdataview_getnamedcolumn(x->inspector->dv, gensym("attrname"));
    // The new state is the opposite of the column's present one. Without such a column it is 1,
    // which is still stored and used for the next inspector box.
    const long shown = column && jcolumn_getvisible(column) ? 0 : 1;
    if (column)
        jcolumn_setvisible(column, shown);
    state().showattrs = shown;
    preferences_setlong("inspector_showattrs", shown);
    return answer(rv, 1);
}

t_zov_err showHeaderCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // A height of 0 is how a hidden header is recognised, so the command switches between 0 and
    // 24.
    const bool shown = jdataview_getcolumnheaderheight(x->inspector->dv) == 0;
    jdataview_setcolumnheaderheight(x->inspector->dv, shown ? 24 : 0);
    state().showheader = shown ? 1 : 0;
    preferences_setlong("inspector_showcolumnheader", shown ? 1 : 0);
    return answer(rv, 1);
}

// Does nothing but report success. It fills the table entries where the enabler's answer is the
// useful part.
t_zov_err nothingCommand(t_inspectorcontroller *, t_symbol *, long, t_atom *, t_atom *rv) { return answer(rv, 1); }

t_zov_err targetCommand(t_inspectorcontroller *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    if (!alive(x->target))
        return answer(rv, -1);
    // The command's own symbol is sent on, which lets one function serve both "undo" and "redo".
    object_method_typed(x->target, s, argc, argv, nullptr);
    return answer(rv, 1);
}

/* Whether the cell being edited has text selected (flag 0), or a cell is being edited at all. */
bool cellText(t_inspectorcontroller *x, char editing)
{
    return x->inspector && x->inspector->dv && jdataview_iscelltextselected(x->inspector->dv, editing);
}

t_zov_err cutCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // Cutting is for text in a cell. Without a text selection the attribute is left as it is.
    if (!cellText(x, 0))
        return answer(rv, 0);
    object_method(x->inspector, gensym("cut"));
    return answer(rv, 1);
}

/* An attribute copied from the inspector goes to every object of the row as one step; text
   goes into the cell being edited. */
t_zov_err pasteCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    if (!row)
        return answer(rv, 0);
    t_jinspector *inspector = x->inspector;
    // The former value is put back afterwards instead of 0, so a change already under way when the
    // paste began is still marked.
    const char wasChanging = inspector->changing;
    /* While the value is set the inspector does not rebuild the row it is reading from. */
    inspector->changing = 1;
    if (auto *clipboard = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")))) {
        const long types = jclipboard_datatypes();
        t_dictionary *data = nullptr;
        // Attributes come before text when the clipboard holds both; pasteEnabled tests in the
        // same order, and the two have to stay in step.
        if (types & CLIPBOARD_TYPE_ATTRIBUTES) {
            // A null result is the success code here, as the method returns its error number
            // through a pointer.
            if (object_method(clipboard, gensym("todictionary"), &data) == nullptr && data) {
                t_dictionary *attributes = nullptr;
                if (dictionary_getdictionary(data, gensym("attributes"), reinterpret_cast<t_object **>(&attributes)) ==
                        ZOV_ERR_NONE &&
                    attributes)
                    objectlist_apply(row->list, row->name, attributes);
            }
        } else if ((types & CLIPBOARD_TYPE_TEXT) && cellText(x, 1)) {
            object_method(inspector, gensym("paste"));
        }
        // The dictionary from the clipboard belongs to this function and is released after it has
        // been applied.
        if (data)
            object_free(data);
        object_free(clipboard);
    }
    // Setting a value can cause the inspector to be replaced. The pointer taken at the start is
    // tested, since x->inspector may already name a different box whose flag must not be touched.
    if (alive(&inspector->box.b_ob))
        inspector->changing = wasChanging;
    return answer(rv, 1);
}

/* The reference page of the row's object, opened at the attribute. */
t_zov_err attrRefCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    t_object *first = zov::inspector::firstOf(row);
    t_object *app = appObject();
    if (!first || !app)
        return answer(rv, 0);
    char page[2048] = "patcher";
    // An inspected patcher uses the fixed page "patcher". For a box the page is looked up in the
    // namespace its patcher names, or in "box" if that is missing or empty.
    if (!x->inspectedpatcher) {
        t_object *patcher = jbox_get_patcher(first);
        t_symbol *registry = patcher ? object_attr_getsym(patcher, gensym("classnamespace")) : nullptr;
        if (!registry || !registry->s_name[0])
            registry = gensym("box");
        t_object *object = jbox_get_object(first);
        // A box without a separate object inside is its own object.
        if (!object)
            object = first;
        /* A class without a page of its own is documented under its name. */
        std::snprintf(page, sizeof page, "%s", object_classname(object)->s_name);
        object_getrefpagefilename_ext(object, registry, page);
        page[sizeof page - 1] = '\0';
    }
    // The page name has at most 2047 characters; with the 11 of the suffix and the end mark that
    // makes 2059, so it fits uncut.
    char file[2100];
    std::snprintf(file, sizeof file, "%s.zovref.xml", page);
    t_atom a[3];
    atom_setsym(a, gensym(file));
    atom_setsym(a + 1, gensym("reference"));
    atom_setsym(a + 2, row->name);
    object_method_typed(app, gensym("showdoc"), 3, a, nullptr);
    return answer(rv, 1);
}

/* A message box for the attribute, connected to the box, becomes the view's selection. */
t_zov_err quickControlCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    t_object *box = zov::inspector::firstOf(row);
    t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
    // An inspected patcher is not a box that a control could be connected to, and without a live
    // target there is no view to make the box in.
    if (!patcher || x->inspectedpatcher || !alive(x->target))
        return answer(rv, 0);
    t_symbol *name = row->name;
    /* A new box goes in front: it heads the patcher's list. */
    t_object *before = jpatcher_get_firstobject(patcher);
    zov::patcher::boxSeams().quickControl(box, x->target, 0, name);
    // The target is tested again because making the box runs code outside this function.
    t_object *made = alive(x->target) ? jpatcher_get_firstobject(patcher) : nullptr;
    // The head of the list tells whether a box was made: if it is still the same one, nothing was
    // added and the selection stays.
    if (made && made != before && made != box) {
        t_atom a;
        atom_setobj(&a, made);
        object_attr_setvalueof(x->target, gensym("selectedboxes"), 1, &a);
    }
    return answer(rv, 1);
}

t_zov_err frozenValueCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_settofrozenvalue(x->inspector, nullptr, selectedRow(x));
    return answer(rv, 1);
}

// Switches whether a sidebar shows the patcher when no box is selected. The choice is kept for
// this controller and as the start value for new ones. The check that follows shows or removes the
// patcher's attributes at once; with boxes selected nothing visible changes.
t_zov_err patcherInspectorCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    x->showpatcher = x->showpatcher ? 0 : 1;
    state().showpatcher = x->showpatcher;
    inspectorcontroller_checkselection(x, 0);
    return answer(rv, 1);
}

t_zov_err closeSidebarCommand(t_inspectorcontroller *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (x->sidebar && alive(x->target))
        object_method(x->target, gensym("closesidebar"));
    return answer(rv, 1);
}

long hasInspector(t_inspectorcontroller *x, t_symbol *) { return x->inspector ? 1 : 0; }
long rowSelected(t_inspectorcontroller *x, t_symbol *) { return selectedRow(x) ? 1 : 0; }
long always(t_inspectorcontroller *, t_symbol *) { return 1; }

/* A command acting on the whole attribute says so in its menu item ("Copy Attribute"). */
void nameAttributeCommand(t_symbol *command)
{
    t_jcommand *c = jcommand_lookup(command);
    // A command without a label has no text to build on, so its menu item is left alone.
    if (!c || !c->c_label)
        return;
    char text[512];
    std::snprintf(text, sizeof text, gensym_tr("%s Attribute")->s_name, c->c_label->s_name);
    jmenu_command_settext(command, text);
}

// A selected row is enough to copy. The menu text is changed only when no cell text is selected,
// that is, when the row's attribute is what the command is about.
long copyEnabled(t_inspectorcontroller *x, t_symbol *s)
{
    if (!selectedRow(x))
        return 0;
    if (!cellText(x, 0))
        nameAttributeCommand(s);
    return 1;
}

long cutEnabled(t_inspectorcontroller *x, t_symbol *) { return selectedRow(x) && cellText(x, 0) ? 1 : 0; }

// Repeats the choice pasteCommand will make: attributes can go to a selected row, text needs a
// cell that is being edited. A change to one of the two functions needs the same change in the
// other.
long pasteEnabled(t_inspectorcontroller *x, t_symbol *s)
{
    if (!selectedRow(x))
        return 0;
    const long types = jclipboard_datatypes();
    if (types & CLIPBOARD_TYPE_ATTRIBUTES) {
        nameAttributeCommand(s);
        return 1;
    }
    return (types & CLIPBOARD_TYPE_TEXT) && cellText(x, 1) ? 1 : 0;
}

long namedDefaultEnabled(t_inspectorcontroller *x, t_symbol *) { return zov::inspector::namedDefaultDeviates(x->inspector); }

long quickControlEnabled(t_inspectorcontroller *x, t_symbol *) { return !x->inspectedpatcher && selectedRow(x) ? 1 : 0; }

// Only an attribute marked "instanceattr" on the object can be removed.
long removeEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    t_object *first = zov::inspector::firstOf(row);
    return first && object_attr_attr_getlong(first, row->name, gensym("instanceattr")) ? 1 : 0;
}

long freezeEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    t_object *first = zov::inspector::firstOf(row);
    return first && !object_attr_attr_getlong(first, row->name, gensym("nofreeze")) && userCanSet(row) ? 1 : 0;
}

long unfreezeEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && objectlist_attr_anyfrozen(row->list, row->name) ? 1 : 0;
}

long targetEnabled(t_inspectorcontroller *x, t_symbol *s)
{
    // Undo and redo belong to the inspected view, so it is the target that decides. Its answer
    // comes back as a pointer-sized value, hence the casts.
    if (!alive(x->target))
        return 0;
    long handled = 0;
    return static_cast<long>(
        reinterpret_cast<t_atom_long>(object_method(x->target, gensym("updatecommand"), s, &handled)));
}

// Reverting needs kept values to go back to, a present value that differs, and an attribute the
// user may set.
long revertEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && row->revertcount && attreditor_changed(row) && userCanSet(row) ? 1 : 0;
}

long defaultEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && row->hasclassdefault && userCanSet(row) ? 1 : 0;
}

long frozenValueEnabled(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && userCanSet(row) && objectlist_attr_anyfrozen_deviating(row->list, row->name) ? 1 : 0;
}

long sidebarOnly(t_inspectorcontroller *x, t_symbol *) { return x->sidebar ? 1 : 0; }

// Reports the command as handled whatever its name is, then returns the enabled state for it. The
// handled pointer may be null.
t_atom_long updateCommand(t_inspectorcontroller *x, t_symbol *name, long *handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(&x->ob, name);
}

void checkSelectionMessage(t_inspectorcontroller *x, long force) { inspectorcontroller_checkselection(x, force); }

void performSearch(t_inspectorcontroller *x, t_symbol *text)
{
    if (!x->inspector)
        return;
    // A null text becomes the empty symbol, so the filter is never null. Selecting the current
    // view again makes the new filter take effect.
    x->inspector->filtertext = text ? text : gensym("");
    jinspector_selectview(x->inspector, x->viewindex);
}

t_symbol *commonTabName(t_inspectorcontroller *) { return gensym_tr("Layout"); }
method commonTabFilter(t_inspectorcontroller *) { return zov::asMethod(&jinspector_common_filter); }

long matchInspectees(t_inspectorcontroller *x, long count, t_object **objects)
{
    return objectlist_matchlist(x->list, count, objects);
}

void getFontView(t_inspectorcontroller *x, long *, t_atom **, t_object **view)
{
    // The answer is the inspected view, not the inspector's own, and is null while there is no
    // target.
    if (view)
        *view = x->target;
}

void viewInvisible(t_inspectorcontroller *x, t_object *view)
{
    // The window's size is kept while its view can still be asked. The view is then forgotten, so
    // that inspectorcontroller_vis attaches to the next one. A sidebar keeps its view while
    // hidden.
    if (!x->sidebar && view && view == x->view) {
        keepWindowRect(view);
        object_detach_byptr(x, view);
        x->view = nullptr;
    }
    if (!x->inspector || !x->inspector->dv)
        return;
    // The widths saved last time are released first, because the save below writes a new object
    // into the same field. inspectorcontroller_setup gives the widths to the next inspector box.
    if (x->columnwidths)
        object_free(x->columnwidths);
    x->columnwidths = nullptr;
    jdataview_savecolumnwidths(x->inspector->dv, &x->columnwidths);
}

/* Box text with the owner's choices, as the windows' other patchers are made. */
t_jinspector *makeInspectorBox(t_inspectorcontroller *x, long argc, t_atom *argv)
{
    t_jrgba background{0.2, 0.2, 0.2, 1}, stripe{0.24, 0.24, 0.24, 1};
    rgbOf("inspector_background", background, &background);
    rgbOf("refbar_stripe2", stripe, &stripe);
    // Selected boxes use 1 and an inspected patcher 0, so inspectedpatcher must be right before
    // this is called.
    const long boxtarget = x->inspectedpatcher ? 0 : 1;
    return inspector_makeinspector(&x->ob, x->patcher, argc, argv, &background, &stripe, x->tabheight, boxtarget,
                                   state().showattrs, 0);
}

void tabDragCallback(void *argument, t_object *tab, t_symbol *name, long offset)
{
    // The tab bar keeps a plain pointer to the inspector, which may be gone by the time a tab is
    // dragged.
    auto *inspector = static_cast<t_jinspector *>(argument);
    if (alive(&inspector->box.b_ob))
        jinspector_tabdrag(inspector, tab, name, offset);
}

// Adapter with the signature defer_low calls. inspectorcontroller_setup queues it so that the
// toolbars are refreshed after the current call has finished.
void refreshQueued(t_inspectorcontroller *x) { inspectorcontroller_refreshtoolbars(x); }

} // namespace

extern "C" {

void inspectorcontroller_initclass(void)
{
    // newController calls this each time, so calls after the first must do nothing.
    if (g_controllerClass)
        return;
    tabbar_initclass();
    uvraline_initclass();
    t_class *c = class_new("inspectorcontroller", nullptr, zov::asMethod(&controllerFree),
                           sizeof(t_inspectorcontroller), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&controllerNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&viewInvisible), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&checkSelectionMessage), "checkselection", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&inspectorcontroller_forcecheckselection), "forcecheckselection", 0);
    class_addmethod(c, zov::asMethod(&performSearch), "performsearch", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&commonTabName), "getcommontabname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&commonTabFilter), "getcommontabfiltermethod", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&matchInspectees), "matchinspectees", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getFontView), "getfontview", ATOM_NOTCALLABLE, 0);
    // One entry ties a command's name to the function that runs it and the function that permits
    // it. Several run functions use the inspector or the row without a test, so a new entry needs
    // an enabler that covers what its function assumes.
    struct Row {
        const char *name;
        Command run;
        Enabler enabled;
    };
    static const Row commands[] = {
        {"addattr", &addAttrCommand, &hasInspector},
        {"removeattr", &removeAttrCommand, &removeEnabled},
        {"attr_reveal", &revealCommand, &hasInspector},
        {"freeze", &freezeCommand, &freezeEnabled},
        {"unfreeze", &freezeCommand, &unfreezeEnabled},
        {"showattrs", &showAttrsCommand, &hasInspector},
        {"showheader", &showHeaderCommand, &hasInspector},
        {"showattrdetails", &nothingCommand, &hasInspector},
        {"undo", &targetCommand, &targetEnabled},
        {"redo", &targetCommand, &targetEnabled},
        {"cut", &cutCommand, &cutEnabled},
        {"copy", &zov::inspector::copyRowCommand<t_inspectorcontroller>, &copyEnabled},
        {"copyattribute", &zov::inspector::copyRowCommand<t_inspectorcontroller>, &rowSelected},
        {"revert", &zov::inspector::revertRowCommand<t_inspectorcontroller>, &revertEnabled},
        {"setdefault", &zov::inspector::defaultRowCommand<t_inspectorcontroller>, &defaultEnabled},
        {"paste", &pasteCommand, &pasteEnabled},
        {"attr_ref", &attrRefCommand, &rowSelected},
        {"makeselectedattr", &quickControlCommand, &quickControlEnabled},
        {"setnameddefault", &zov::inspector::namedDefaultRowCommand<t_inspectorcontroller>, &namedDefaultEnabled},
        {"setfrozen", &frozenValueCommand, &frozenValueEnabled},
        {"sidebarpatcherinspector", &patcherInspectorCommand, &always},
        {"closesidebar", &closeSidebarCommand, &sidebarOnly},
        {"sidebarsearchbarenabler", &nothingCommand, &always},
        {"titleenabler", &nothingCommand, &always},
    };
    for (const Row &k : commands)
        class_addcommand(c, zov::asMethod(k.run), zov::asMethod(k.enabled), nullptr, k.name);
    class_register(gensym("nobox"), c);
    g_controllerClass = c;
    for (auto [name, type, label, style] :
         {std::tuple{"inspectorwindow_rect", "atom", "Inspector Location", "rect"},
          std::tuple{"inspector_tab", "long", "Inspector Tab", ""},
          std::tuple{"inspector_showattrs", "long", "Inspector Show Attribute Names", ""},
          std::tuple{"inspector_showcolumnheader", "long", "Inspector Show Column Header", ""}})
        preferences_define(name, type, label, style, "Inspector", 0, nullptr, nullptr, PREFERENCES_FLAGS_INVISIBLE);
    long count = 0;
    t_atom *saved = nullptr;
    // The saved rectangle is taken over whole or not at all. With a count other than four or a
    // width of 0, the built-in 200, 200, 500, 400 remain.
    if (preferences_getatoms("inspectorwindow_rect", &count, &saved) == ZOV_ERR_NONE && count == 4 &&
        atom_getfloat(saved + 2) > 0)
        for (int i = 0; i < 4; i++)
            state().rect[i] = atom_getfloat(saved + i);
    sysmem_freeptr(saved);
}

t_inspectorcontroller *inspectorcontroller_shared(void)
{
    // Made at the first request. If that fails the pointer stays null and the next request tries
    // again.
    if (!state().shared)
        state().shared = newController(0);
    return state().shared;
}

// Makes the controller show the given objects, or nothing for a count of 0, and returns it. The
// boxes are thrown away and made again, while the controller, its patcher and its view are reused.
// Without a sidebar flag the shared controller is used. The result is null only if no controller
// could be made.
t_inspectorcontroller *inspectorcontroller_setup(t_object *target, long argc, t_atom *argv, long sidebar)
{
    t_object *holder = nullptr;
    if (alive(target) && object_getmethod(target, gensym("getholder")))
        object_method(target, gensym("getholder"), &holder);
    t_inspectorcontroller *x = nullptr;
    if (sidebar) {
        // The lookup adds an empty entry for a new holder, and assigning through the reference
        // fills it. If creation fails the entry stays null and is tried again next time.
        auto &slot = state().sidebars[holder];
        if (!slot)
            slot = newController(1);
        x = slot;
    } else {
        x = inspectorcontroller_shared();
    }
    if (!x)
        return nullptr;
    // These objects are already on display, so the boxes, the scroll position and an edit in
    // progress are left undisturbed.
    if (argc > 0 && argv && objectlist_atom_sameobjects(x->list, argc, argv) && x->inspector)
        return x;
    // An empty request does not remove a patcher that is being inspected. Callers that want it
    // gone clear inspectedpatcher first.
    if (argc == 0 && (x->showpatcher || !x->sidebar) && x->inspectedpatcher &&
        objectlist_getfirst(x->list) == x->inspectedpatcher && x->inspector)
        return x;
    t_object *inspector = x->inspector ? &x->inspector->box.b_ob : nullptr;
    // Cleared before the box is deleted, so code that runs during the deletion sees a controller
    // without an inspector.
    x->inspector = nullptr;
    freeBox(x, &inspector);
    freeBox(x, &x->tabbar);
    freeBox(x, &x->separator);
    // When inspectorcontroller_setactiveview has already stored and attached this target, the two
    // are equal and it is not attached again.
    if (target != x->target) {
        if (x->target)
            object_detach_byptr(x, x->target);
        x->target = target;
        if (target)
            object_attach_byptr_register(x, target, gensym("nobox"));
    }
    x->holder = holder;
    // The patcher is made once and kept, since an open view is tied to it.
    if (!x->patcher) {
        const t_rect rect{state().rect[0], state().rect[1], state().rect[2] > 0 ? state().rect[2] : 500,
                          state().rect[2] > 0 ? state().rect[3] : 400};
        x->patcher = inspector_makepatcher(&x->ob, &rect, gensym(sidebar ? "inspector" : "inspectorwindow"));
    }
    objectlist_free(x->list);
    x->list = nullptr;
    if (argc > 0 && argv && x->patcher) {
        x->list = objectlist_new_fromatoms(argc, argv, 0);
        long count = 0;
        t_atom *addresses = nullptr;
        char allocated = 0;
        if (atom_alloc_array(static_cast<long>(objectlist_count(x->list)), &count, &addresses, &allocated) ==
            ZOV_ERR_NONE)
            for (long i = 0; i < count; i++)
                atom_setobj(addresses + i, x->list->objects[i]);
        // The objects come from the new list and not from argv, so the inspector and x->list agree
        // in number and order.
        x->inspector = makeInspectorBox(x, count, addresses);
        sysmem_freeptr(addresses);
        if (x->inspector) {
            object_attr_setlong(x->inspector, gensym("objtype"), 1);
            object_attr_setlong(x->inspector, gensym("showsaveable"), 1);
            object_attr_setlong(x->inspector, gensym("top_inset"), 0);
            object_attr_setlong(x->inspector, gensym("bottom_inset"), 0);
            // Must be set before the tab bar exists: chooseTab reads the flag, and so does the
            // notice that a tab change sends.
            object_attr_setlong(x->inspector, gensym("savelasttab"), 1);
            x->tabbar = inspector_maketab(&x->ob, x->patcher, x->inspector, nullptr, &x->separator, "", x->tabheight);
            // Attached before chooseTab, so the tab chosen there is already reported to
            // controllerNotify.
            if (x->tabbar)
                object_attach_byptr_register(x, x->tabbar, gensym("box"));
            chooseTab(x);
            inspectorcontroller_settitle(x);
            if (x->columnwidths && x->inspector->dv)
                jdataview_restorecolumnwidths(x->inspector->dv, x->columnwidths);
        }
    } else {
        // An empty list takes the place of the old one, so later comparisons and counts work on a
        // real list.
        x->list = objectlist_new(0, nullptr);
        if (x->patcher)
            object_attr_setsym(x->patcher, gensym("title"), gensym("inspector"));
    }
    layout(x);
    defer_low(x, zov::asMethod(&refreshQueued), nullptr, 0, nullptr);
    return x;
}

// Shows the patcher that inspectorcontroller_setup made and returns its view; without a patcher it
// returns whatever view is stored. With editname set it also opens the "varname" value for
// editing.
t_object *inspectorcontroller_vis(t_inspectorcontroller *x, long editname)
{
    if (!x || !x->patcher)
        return x ? x->view : nullptr;
    if (!x->sidebar) {
        /* A window shown again opens where the last one was: at the view's "rect" kept when it
           was hidden (the rectangle the view leaves in "defrect" then is its frame's, which
           would move the window by its decoration at every showing). */
        object_attr_setdouble_array(x->patcher, gensym("defrect"), 4, state().rect);
        object_method(x->patcher, gensym("ownervis"), x);
        // Opens the patcher directly if asking for the owner's view has not produced one.
        if (!jpatcher_get_firstview(x->patcher))
            object_method(x->patcher, gensym("vis"));
        t_object *view = jpatcher_get_firstview(x->patcher);
        // A view not seen before is attached, so its "visible", "rect" and "free" notices arrive.
        // A view already known is not attached twice.
        if (view && view != x->view) {
            x->view = view;
            object_attr_setobj(view, gensym("owner"), &x->ob);
            object_attach_byptr_register(x, view, gensym("nobox"));
        }
        if (t_object *window = x->view ? object_attr_getobj(x->view, gensym("window")) : nullptr)
            object_method(window, gensym("constraincontent"), 310L, 280L, 3000L, 3000L);
    } else if (!x->view) {
        t_atom a[2];
        atom_setobj(a, x->patcher);
        atom_setsym(a + 1, gensym(""));
        x->view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        if (x->view) {
            object_attr_setobj(x->view, gensym("owner"), &x->ob);
            object_attach_byptr_register(x, x->view, gensym("nobox"));
            // The sidebar's view is opened as a drawer in the root view of the inspected one, so
            // without a live target it is made but not placed.
            if (t_object *root = alive(x->target) ? object_attr_getobj(x->target, gensym("rootpatcherview")) : nullptr)
                object_method(root, gensym("opendrawerwithpatcherview"), x->view);
        }
    }
    layout(x);
    if (x->inspector && editname) {
        // Tab 3 is the last of the four made by inspector_maketab. It is chosen before the row is
        // looked up, because changing the tab changes which rows the inspector has.
        if (x->tabbar)
            object_method(x->tabbar, gensym("int"), 3L);
        if (t_attreditor *row = zov::inspector::findRow(x->inspector, gensym("varname")))
            if (x->inspector->dv)
                jdataview_editcell(x->inspector->dv, gensym("value"), reinterpret_cast<t_rowref>(row));
    }
    return x->view;
}

// Brings the display in line with the target's selection: selected boxes first, else the target's
// patcher if patchers are to be shown, else nothing. With force 0 an unchanged selection costs no
// rebuild. A sidebar that is not visible is skipped and checks again when it is shown.
void inspectorcontroller_checkselection(t_inspectorcontroller *x, long force)
{
    if (!x || (x->sidebar && (!x->view || !patcherview_get_visible(x->view))))
        return;
    zov::OwnedAtoms boxes;
    readSelection(x->target, &boxes.count, &boxes.atoms);
    if (boxes.count > 0) {
        // Cleared before setup, which reads it for the title, for the inspector's target kind and
        // for its own early return.
        x->inspectedpatcher = nullptr;
        if (!force && objectlist_atom_sameobjects(x->list, boxes.count, boxes.atoms) && x->inspector)
            return;
        double scroll[4] = {0, 0, 0, 0};
        // The scroll position is carried over only for a forced rebuild; a different selection
        // starts afresh.
        const bool keepScroll = force && objectlist_count(x->list) > 0 && x->inspector && x->inspector->dv &&
                                jdataview_getvertscrollvalues(x->inspector->dv, scroll, scroll + 1, scroll + 2,
                                                              scroll + 3) == 0;
        if (objectlist_count(x->list) > 0)
            inspectorcontroller_setup(x->target, 0, nullptr, x->sidebar);
        inspectorcontroller_setup(x->target, boxes.count, boxes.atoms, x->sidebar);
        layout(x);
        // The position is cut to a whole number, so 12.7 is restored as 12.
        if (keepScroll && x->inspector && x->inspector->dv)
            jdataview_setvertscrollvalues(x->inspector->dv, static_cast<double>(static_cast<long>(scroll[2])),
                                          scroll[3]);
        return;
    }
    t_object *patcher = alive(x->target) ? patcherview_get_patcher(x->target) : nullptr;
    const bool showsPatchers = x->showpatcher || !x->sidebar;
    if (showsPatchers && patcher && x->inspectedpatcher == patcher && x->inspector)
        return;
    if (showsPatchers && patcher) {
        // Set before setup, so that the new inspector and its title treat the object as a patcher
        // and not as a box.
        x->inspectedpatcher = patcher;
        t_atom a;
        atom_setobj(&a, patcher);
        inspectorcontroller_setup(x->target, 1, &a, x->sidebar);
    } else {
        x->inspectedpatcher = nullptr;
        inspectorcontroller_setup(x->target, 0, nullptr, x->sidebar);
    }
}

void inspectorcontroller_forcecheckselection(t_inspectorcontroller *x) { inspectorcontroller_checkselection(x, 1); }

// Follows the user from window to window by making the newly active patcher view the target.
// Windows that should not change the inspector are sorted out first, so the order of the tests
// matters.
void inspectorcontroller_activewindow(t_inspectorcontroller *x, t_object *window)
{
    if (!x || !window)
        return;
    t_object *view = object_getmethod(window, gensym("getassoc"))
                         ? static_cast<t_object *>(object_method(window, gensym("getassoc")))
                         : nullptr;
    if (x->sidebar) {
        t_object *holder = nullptr;
        if (view && object_getmethod(view, gensym("getholder")))
            object_method(view, gensym("getholder"), &holder);
        // A sidebar reacts only to windows of its own holder; the window controller reacts to any.
        if (holder != x->holder)
            return;
    }
    // A value is still being changed, so this activation ends the change and leaves the target
    // alone.
    if (x->inspector && x->inspector->changing) {
        jinspector_value_endchange(x->inspector, gensym("value"), nullptr);
        return;
    }
    // Activating the inspector's own window, or the view it already inspects, must not change the
    // target.
    if (!x->patcher || (view && view == jpatcher_get_firstview(x->patcher)) || (view && view == x->target))
        return;
    const bool modal = x->inspector && x->inspector->modal;
    if (view && !std::strcmp(object_classname(view)->s_name, "patcherview")) {
        t_object *patcher = patcherview_get_patcher(view);
        t_object *panel = nullptr;
        // Locked views, modal inspectors and patchers that carry a "colorpanel" object leave the
        // present target in place.
        if (patcherview_get_locked(view) || modal ||
            (patcher && object_obex_lookup(patcher, gensym("colorpanel"), &panel) == ZOV_ERR_NONE && panel))
            return;
        t_atom a;
        atom_setobj(&a, view);
        inspectorcontroller_setactiveview(x, nullptr, 1, &a);
    } else if (!modal) {
        if (x->target)
            object_detach_byptr(x, x->target);
        x->target = nullptr;
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
    }
}

// Only the first atom is used; no atoms means no target. The target is stored and attached before
// the check, which reads the selection from x->target.
void inspectorcontroller_setactiveview(t_inspectorcontroller *x, void *, long argc, t_atom *argv)
{
    t_object *view = argc > 0 && argv ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    if (x->target)
        object_detach_byptr(x, x->target);
    x->target = view;
    if (view)
        object_attach_byptr_register(x, view, gensym("nobox"));
    inspectorcontroller_checkselection(x, 0);
}

void inspectorcontroller_change_view(t_inspectorcontroller *x, t_atom_long index)
{
    if (!x->inspector)
        return;
    // The search text belongs to the tab being left, so it is emptied before the new view is
    // selected.
    x->inspector->filtertext = gensym("");
    // Kept for performSearch and the "redraw" notice, which select the same view again.
    x->viewindex = index;
    object_method(x->inspector, gensym("selectview"), index);
}

void inspectorcontroller_settitle(t_inspectorcontroller *x)
{
    if (!x->patcher)
        return;
    // An empty or missing name gives the plain title; for an object called "slider" the
    // untranslated title is "slider inspector".
    t_symbol *name = objectlist_objectname(x->list, x->inspectedpatcher ? 0 : 1, x->sidebar);
    char title[512];
    if (name && name->s_name[0])
        std::snprintf(title, sizeof title, gensym_tr("%s inspector")->s_name, name->s_name);
    else
        std::snprintf(title, sizeof title, "%s", gensym_tr("inspector")->s_name);
    object_attr_setsym(x->patcher, gensym("title"), gensym(title));
}

void inspectorcontroller_refreshtoolbars(t_inspectorcontroller *x)
{
    // The call may come from the queue, long enough after the request for the view to have gone.
    if (x && alive(x->view) && object_getmethod(x->view, gensym("refreshtoolbars")))
        object_method(x->view, gensym("refreshtoolbars"));
}

// Shows the given objects whatever the selection is. The next selection check that finds a
// difference replaces them.
void inspectorcontroller_assign(t_inspectorcontroller *x, long argc, t_atom *argv)
{
    inspectorcontroller_setup(x->target, argc, argv, x->sidebar);
}

// Makes the empty patcher that holds the inspector's boxes and attaches the owner to it, so the
// owner hears when it is freed. The result is null if no patcher could be made.
t_object *inspector_makepatcher(t_object *owner, const t_rect *rect, t_symbol *toolbarid)
{
    t_jrgba background{0.2, 0.2, 0.2, 1};
    rgbOf("inspector_background", background, &background);
    // The focus box is named "insp", the same name inspector_makeinspector gives its box; the two
    // have to match.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid %s inspector @defaultfocusbox insp",
        rect->x, rect->y, rect->width, rect->height, quotedName(gensym_tr("inspector")->s_name).c_str(),
        background.red, background.green, background.blue, background.alpha, toolbarid->s_name);
    t_object *patcher = zov::view::newToolWindowPatcher(d);
    if (d)
        object_free(d);
    if (!patcher)
        return nullptr;
    object_attr_setlong(patcher, gensym("locked"), 1);
    // Scrolling is off because inspector_resized fits the boxes to the view.
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    object_attach_byptr_register(owner, patcher, gensym("nobox"));
    return patcher;
}

t_jinspector *inspector_makeinspector(t_object *owner, t_object *patcher, long argc, t_atom *argv,
                                      const t_jrgba *background, const t_jrgba *stripe, double tabheight,
                                      long boxtarget, long attrnames, long)
{
    if (!patcher)
        return nullptr;
    // The default rectangle is used because there may be no view yet. With 500 by 400 and a tab
    // height of 30 the inspector starts at y 30 and is 370 high; inspector_resized corrects this
    // later.
    const t_rect area = defaultRect(patcher);
    t_dictionary *inner = dictionary_sprintf(
        "@zovclass inspector @patching_rect %.6f %.6f %.6f %.6f @autosize 1 @fontname %s \t\t@fontsize 14. "
        "@rowheight 24. @frgba %.3f %.3f %.3f %.3f @brgba %.3f %.3f %.3f %.3f @boxtarget %ld @attrvisible %ld",
        0.0, tabheight, area.width, area.height - tabheight, quotedName(systemfontname()).c_str(), stripe->red,
        stripe->green, stripe->blue, stripe->alpha, background->red, background->green, background->blue,
        background->alpha, boxtarget, attrnames);
    if (!inner)
        return nullptr;
    std::vector<t_atom> addresses(static_cast<size_t>(argc > 0 ? argc : 0));
    // Objects are passed as addresses in integer atoms. The cast through t_ptr_int keeps the full
    // width of the pointer.
    for (long i = 0; i < argc; i++)
        atom_setlong(&addresses[static_cast<size_t>(i)],
                     static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(atom_getobj(argv + i))));
    dictionary_appendatoms(inner, gensym("inspectees"), argc, addresses.data());
    t_dictionary *outer = dictionary_new();
    // The inner dictionary is handed over to the outer one, which is why only the outer one is
    // freed below.
    dictionary_appenddictionary(outer, gensym("box"), reinterpret_cast<t_object *>(inner));
    auto *made = reinterpret_cast<t_jinspector *>(newobject_fromdictionary(patcher, outer));
    object_free(outer);
    // A box can come back that is of another class, and using it as a t_jinspector would read the
    // wrong memory. Symbols are unique, so comparing pointers is enough.
    if (!made || object_classname(made) != gensym("inspector")) {
        object_error(owner, "could not make inspector");
        return nullptr;
    }
    // Lets the owner hear the box's "redraw" and "free" notices.
    object_attach_byptr_register(owner, made, gensym("box"));
    object_attr_setobj(made, gensym("controller"), owner);
    object_attr_setsym(made, gensym("varname"), gensym("insp"));
    return made;
}

// Makes the line under the tabs and then the tab bar, and returns the tab bar. The line goes out
// through separator. The inspector must already exist, since it supplies the tab names.
t_object *inspector_maketab(t_object *owner, t_object *patcher, t_jinspector *inspector, void *, t_object **separator,
                            const char *extra, double tabheight)
{
    if (!patcher)
        return nullptr;
    const t_rect area = defaultRect(patcher);
    if (separator)
        *separator = newobject_sprintf(
            patcher, "@zovclass uvra.line @patching_rect 0. %.2f %.2f 2. @linecolor 0.5 0.5 0.5 1.0", tabheight - 1,
            area.width);
    std::string tabs;
    // The position in this loop is also the view index that a tab reports as "activetab", so the
    // order may not be changed on its own. Names are quoted one by one because spaces separate the
    // tabs.
    for (long i = 0; i < 4; i++) {
        t_symbol *name = jinspector_viewname(inspector, i);
        (void)owner;
        tabs += (i ? " " : "") + quotedName(name->s_name);
    }
    t_jrgba off{0.3, 0.3, 0.3, 1}, on{0.45, 0.45, 0.45, 1};
    rgbOf("toolbar_enabled_off", off, &off);
    rgbOf("inspector_tab", on, &on);
    t_object *tab = newobject_sprintf(
        patcher,
        "@zovclass tab\t\t\t\t\t\t\t  @patching_rect 0. 0. %.6f %.6f\t\t\t\t\t\t\t  @fontsize 11.6\t\t\t\t\t\t\t  "
        "@tabcolor %.2f %.2f %.2f 1.\t\t\t\t\t\t\t  @fontname %s @fontface bold\t\t\t\t\t\t\t  @tabs %s @mode "
        "1\t\t\t\t\t\t\t  @htabcolor %.2f %.2f %.2f 1.\t\t\t\t\t\t\t  @valign 1 @segmented 1\t\t\t\t\t\t\t  "
        "@colorselectedtext 1\t\t\t\t\t\t\t  @annotation_name %s\t\t\t\t\t\t\t  @annotation %s\t\t\t\t\t\t\t  %s",
        area.width, tabheight, off.red, off.green, off.blue, quotedName(systemfontname()).c_str(), tabs.c_str(), on.red,
        on.green, on.blue, quotedName(gensym_tr("View Selector")->s_name).c_str(),
        quotedName(gensym_tr("Use this tab to filter the attributes you are viewing")->s_name).c_str(),
        extra ? extra : "");
    // The callback gets the inspector as its first argument, which is how tabDragCallback finds it
    // again.
    if (tab)
        object_method(tab, gensym("setdragcallback"), &tabDragCallback, inspector);
    return tab;
}

void inspector_resized(t_object *patcher, t_jinspector *inspector, void *, t_object *tabbar, void *, void *,
                       t_object *separator, double tabheight)
{
    if (!patcher)
        return;
    t_rect area{0, 0, 0, 0};
    t_object *view = jpatcher_get_firstview(patcher);
    // Without a view, or with one that has no width yet, the patcher's default rectangle is used,
    // so boxes do not end up with an empty size.
    if (!view || patcherview_get_rect(view, &area) != ZOV_ERR_NONE || area.width <= 0)
        area = defaultRect(patcher);
    // Missing boxes are passed over, so layout can be called while the inspector is empty or half
    // built.
    auto place = [](t_object *box, double x, double y, double w, double h) {
        if (!box)
            return;
        t_rect r{x, y, w, h};
        object_attr_set_rect(box, gensym("patching_rect"), &r);
    };
    place(tabbar, 0, 0, area.width, tabheight);
    place(separator, 0, tabheight - 1, area.width, 2);
    // In a view of 500 by 400 with a tab height of 30, the tab bar covers y 0 to 30, the line y 29
    // to 31, and the inspector the remaining 370 from y 30.
    place(inspector ? &inspector->box.b_ob : nullptr, 0, tabheight, area.width, area.height - tabheight);
}

} // extern "C"
