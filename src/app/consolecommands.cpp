/* The console's commands and file messages. Commands act on the active view's selection
   (the window's view when none is active). Clearing rows first hands the drain's pending
   batch to the viewer and forgets the row the drain would extend, so no freed row is shown or
   extended. Saving writes a temporary beside the target and renames it over: a failed save
   leaves an earlier file whole, and reports nothing, like saving with no rows. */

#include <cstring>
#include <string>

#include "app/consolerows.h"
#include "app/consolewindowinternal.h"
#include "app/consoleshow.h"
#include "editing/systemclip.h"
#include "files/messagebufferfiles.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/commands.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/translationlookup.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dragobject.h"

using zov::asMethod;

namespace zov::app {

namespace {

// Both the file writer and the two type queries below use this value, so a saved file carries the
// type the console announces.
constexpr uint32_t kTextType = 0x54455854; /* 'TEXT' */

using zov::sym;

// Needs a console whose viewer exists; unlike the null-tolerant function of the same name in the
// window's code, it does not check.
t_object *dataView(t_jzovconsole *x) { return x->viewer->dv; }

// Owns the array of row references, not the rows, which stay with the viewer. Pass it by
// reference: a copy would free the same array twice.
struct Selection {
    long count = 0;
    t_rowref *rows = nullptr;
    ~Selection() { sysmem_freeptr(rows); }
    // Null for an empty selection, so callers test the row or the count before using it.
    t_postrow *first() const { return count > 0 ? static_cast<t_postrow *>(rows[0]) : nullptr; }
};

// Fill a Selection once. A second call on the same one would overwrite rows and lose the first
// array unfreed.
void selected(t_jzovconsole *x, Selection &s) { jdataview_getselectedrowsforview(dataView(x), commandView(x), &s.count, &s.rows); }

long selectedCount(t_jzovconsole *x) { return jdataview_selectedrowcountforview(dataView(x), commandView(x)); }

// A row outlives the object that posted it, so its stored pointer is not used directly; the viewer
// is asked for the object, and null means there is none to show.
bool objectExists(t_jzovconsole *x, const t_postrow *row) { return zovviewer_rowobject(x->viewer, row) != nullptr; }

/* Exactly one selected row whose object still exists. */
t_postrow *revealableRow(t_jzovconsole *x)
{
    Selection s;
    selected(x, s);
    // The row pointer is read before s frees its array, and the row itself belongs to the viewer,
    // so the result stays usable after the return. Two selected rows give null even if both
    // objects exist.
    return s.count == 1 && objectExists(x, s.first()) ? s.first() : nullptr;
}

/* The drain's batch reaches the viewer, and it forgets the row it would extend. */
void settleDrain()
{
    // Force hands over a partial batch too, say 5 rows of 128. Left pending, those rows would
    // reach the viewer after the clear and show up again as if newly posted.
    zovviewer_flushrows(nullptr, 1);
    // The window's output keeps its rows, so the current row is not marked as handed over and this
    // drops the pointer without freeing the row. The viewer still owns it.
    setCurrentRow(nullptr);
}

t_object *windowOf(t_object *view)
{
    // Starts null so that a view which does not fill it in gives null, not a stray pointer.
    t_object *w = nullptr;
    if (view)
        object_method(view, sym("getwind"), &w);
    return w;
}

// The topmost patcher view around a view. Callers compare it with the view itself: a different
// root means the console's view sits inside another window.
t_object *rootView(t_object *view)
{
    t_object *root = nullptr;
    if (view)
        object_method(view, sym("rootpatcherview"), &root);
    return root;
}

// Marks a command as carried out. The result atom is optional, so a command may be called without
// one.
void done(t_atom *rv)
{
    if (rv)
        atom_setlong(rv, 1);
}

/* ---- commands ---- */

t_zov_err copyCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    Selection s;
    selected(x, s);
    // The name each row shows goes with its text, whether or not the object column is shown.
    const std::string text = rowsText(reinterpret_cast<t_postrow *const *>(s.rows), s.count);
    // With nothing to copy the clipboard keeps what it held.
    if (!text.empty())
        systemclip_puttext(text.c_str(), text.size());
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err clearCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // Must come before the delete: a selected row may be the one the drain would extend, and
    // appending to it afterwards would touch freed memory.
    settleDrain();
    jdataview_deleteselectedrowsforview(dataView(x), commandView(x));
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err cutCommand(t_jzovconsole *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    // Copy first, as the clear deletes the rows whose text is being copied.
    copyCommand(x, s, argc, argv, rv);
    return clearCommand(x, s, argc, argv, rv);
}

t_zov_err selectAllCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jdataview_selectallforview(dataView(x), commandView(x));
    done(rv);
    return ZOV_ERR_NONE;
}

// Goes to the console window's own view, not to the active view as the other commands do. With no
// window open nothing is sent, yet the command still counts as done.
t_zov_err toWindow(t_jzovconsole *x, const char *message, t_atom *rv)
{
    if (t_object *w = windowOf(x->view))
        object_method(w, sym(message));
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err saveAsCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv) { return toWindow(x, "saveas", rv); }
t_zov_err saveCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv) { return toWindow(x, "save", rv); }

t_zov_err sortCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // No clock time is read: the sort uses the column named order, and rows are numbered as they
    // are made.
    jdataview_sort(dataView(x), sym("order"), 1);
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err showOnlyErrorsCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // Rows still in the batch have to be with the viewer before the rebuild, so that the new
    // filter covers them too.
    settleDrain();
    // The viewer was given this field's address when it was made, so the flag changes first and
    // the rebuild follows.
    x->showonlyerrors = x->showonlyerrors ? 0 : 1;
    zovviewer_rebuild(x->viewer);
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err revealCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    Selection s;
    selected(x, s);
    // Fails without touching rv. With several rows selected the first is revealed, although the
    // enabler asks for exactly one.
    if (s.count == 0)
        return ZOV_ERR_GENERIC;
    jzovwindow_showpostrow(s.first());
    done(rv);
    return ZOV_ERR_NONE;
}

// Three outcomes. Inside another window, the root view is told to open its inspector, on the row's
// box or on nothing in particular when no row is selected. In the console's own window the object
// is inspected in its own patcher. A selected row whose object is gone opens nothing, but the
// command still answers as done.
t_zov_err dialogCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_object *view = commandView(x);
    t_object *root = rootView(view);
    const bool inDrawer = root && root != view;
    Selection s;
    selected(x, s);
    if (t_object *object = zovviewer_rowobject(x->viewer, s.first())) {
        if (inDrawer) {
            // The lookup's result is not checked, so the null start decides what the inspector
            // gets when the object has no box entry.
            t_object *box = nullptr;
            object_obex_lookup(object, sym("#B"), &box);
            object_method(root, sym("inspector"), box);
        } else {
            object_inspect(1, &object);
        }
    } else if (s.count == 0 && inDrawer) {
        object_method(root, sym("inspector"));
    }
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err clearAllCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    // Without this, rows posted before the command but still in the batch would appear in the
    // emptied list.
    settleDrain();
    jdataview_selectallforview(dataView(x), commandView(x));
    zovviewer_clearall(x->viewer);
    done(rv);
    return ZOV_ERR_NONE;
}

t_zov_err closeSidebarCommand(t_jzovconsole *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (t_object *root = rootView(commandView(x)))
        object_method(root, sym("closesidebar"));
    done(rv);
    return ZOV_ERR_NONE;
}

// For names that exist so that their enabler can be asked; running one changes nothing.
t_zov_err nothingCommand(t_jzovconsole *, t_symbol *, long, t_atom *, t_atom *rv)
{
    done(rv);
    return ZOV_ERR_NONE;
}

/* ---- enablers ---- */

long always(t_jzovconsole *, t_symbol *) { return 1; }
// The view is checked first, since without one there is no selection to count.
long anySelected(t_jzovconsole *x, t_symbol *) { return commandView(x) && selectedCount(x) > 0; }
long revealEnabled(t_jzovconsole *x, t_symbol *) { return revealableRow(x) != nullptr; }

// Mirrors dialogCommand: inside another window the inspector opens even without a selection, so
// the command stays enabled there. Elsewhere it needs one selected row whose object still exists.
long dialogEnabled(t_jzovconsole *x, t_symbol *)
{
    t_object *view = commandView(x);
    if (!view)
        return 0;
    t_object *root = rootView(view);
    return (root && root != view) || revealableRow(x) != nullptr;
}

// One line of the command table. The pointers have lost their types: a command must take the
// console, a symbol, a count, atoms and a result atom, and an enabler the console and a symbol.
struct CommandRow {
    const char *name;
    method command;
    method enabler;
};

// addConsoleCommands registers whatever stands here, so a new command needs a function, an enabler
// and one line.
const CommandRow commandRows[] = {
    {"cut", asMethod(&cutCommand), asMethod(&anySelected)},
    {"copy", asMethod(&copyCommand), asMethod(&anySelected)},
    {"clr", asMethod(&clearCommand), asMethod(&anySelected)},
    {"selectall", asMethod(&selectAllCommand), asMethod(&always)},
    {"windsaveas", asMethod(&saveAsCommand), asMethod(&always)},
    {"windsave", asMethod(&saveCommand), asMethod(&always)},
    {"sortbytime", asMethod(&sortCommand), asMethod(&always)},
    {"showonlyerrors", asMethod(&showOnlyErrorsCommand), asMethod(&always)},
    {"reveal", asMethod(&revealCommand), asMethod(&revealEnabled)},
    {"dialog", asMethod(&dialogCommand), asMethod(&dialogEnabled)},
    {"zovclearall", asMethod(&clearAllCommand), asMethod(&always)},
    {"closesidebar", asMethod(&closeSidebarCommand), asMethod(&always)},
    {"sidebarsearchbarenabler", asMethod(&nothingCommand), asMethod(&always)},
    {"titleenabler", asMethod(&nothingCommand), asMethod(&always)},
};

/* ---- messages ---- */

t_atom_long updateCommand(t_jzovconsole *x, t_symbol *name, t_atom_long *handled)
{
    if (handled)
        *handled = 1;
    // The answer comes from the object system, which was given the enablers when the class was set
    // up.
    return object_commandenabled(&x->ob, name);
}

/* A name that leaves its folder, or is longer than a file name, is refused. */
bool plainFileName(const char *name)
{
    // A null name counts as empty and is refused with it.
    const std::size_t n = name ? std::strlen(name) : 0;
    // The length stays below the limit to leave room for the terminator. "log.txt" and ".log"
    // pass; "a/log.txt", "." and ".." do not.
    return n > 0 && n < MAX_FILENAME_CHARS && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// Writes all rows, whatever is selected, and answers 0 when the file was written, else -1. The
// path is a folder's number, narrowed to the short the file layer takes.
t_atom_long saveTo(t_jzovconsole *x, const char *name, t_atom_long path)
{
    if (!plainFileName(name))
        return -1;
    long count = 0;
    t_rowref *rows = nullptr;
    jdataview_getallrows(dataView(x), &count, &rows);
    const std::string text = rowsText(reinterpret_cast<t_postrow *const *>(rows), count);
    // The text is a separate copy by now, so the array can go before the file is written.
    sysmem_freeptr(rows);
    if (text.empty())
        return -1;
    t_handle h = sysmem_newhandle(0);
    // The handle starts empty and the text's bytes are appended without the terminator, so the
    // file ends with the last row's newline.
    const bool filled = h && sysmem_ptrandhand(const_cast<char *>(text.c_str()), h, text.size()) == ZOV_ERR_NONE;
    // A handle that could not be filled skips the write, so the target is not replaced by an empty
    // or partial text.
    const short err = filled ? zov::files::writeTextFileAtomically(static_cast<short>(path), name, kTextType, h, 0) : -1;
    if (h)
        sysmem_freehandle(h);
    return err == 0 ? 0 : -1;
}

t_atom_long canInspect(t_jzovconsole *) { return 1; }

// The one-entry list is a new block that passes to the caller; nothing here keeps or frees it. The
// count is set after the allocation succeeds, so a failure leaves it alone.
t_atom_long getTypeList(t_jzovconsole *, long *count, uint32_t **types)
{
    if (!count || !types)
        return -1;
    *types = reinterpret_cast<uint32_t *>(sysmem_newptr(sizeof(uint32_t)));
    if (!*types)
        return -1;
    **types = kTextType;
    *count = 1;
    return 0;
}

// The caller's buffer must hold five bytes: four characters and the terminator.
void getDefExt(t_jzovconsole *, char *ext)
{
    if (ext)
        std::strcpy(ext, ".txt");
}

void getDefType(t_jzovconsole *, uint32_t *type)
{
    if (type)
        *type = kTextType;
}

/* Whatever is dropped on the console's list is opened. */
long acceptsDrag(t_jzovconsole *x, t_object *drag, t_object *)
{
    // The name must match the message registered for dragOpen in addConsoleCommands, as that is
    // how an accepted drop gets there.
    jdrag_add(drag, &x->ob, gensym("drag_open"), str_tr("Open"), nullptr);
    return 1;
}

void dragDrop(t_jzovconsole *x, t_object *drag, t_object *, t_object *source, long px, long py)
{
    jdrag_process_drop(drag, &x->ob, nullptr, gensym("dropaction"), source, static_cast<double>(px),
                       static_cast<double>(py));
}

/* Each item's text is a file found by its path name or on the search path, opened as a
   dropped file is. */
void dragOpen(t_jzovconsole *, t_object *drag)
{
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n; ++i) {
        const std::string text = jdrag_getitemstring(drag, i, 0, 0);
        // An item that would not fit the name buffer with its terminator is skipped, not cut
        // short; the remaining items still go on.
        if (text.empty() || text.size() >= MAX_PATH_CHARS)
            continue;
        char name[MAX_PATH_CHARS] = "";
        short path = 0;
        // Only text with a slash is tried as a path name: "/tmp/a.txt" is, "a.txt" goes straight
        // to the search. A path that yields no file name counts as not found.
        bool found = text.find('/') != std::string::npos && path_frompathname(text.c_str(), &path, name) == 0 && name[0];
        if (!found) {
            // A failed path lookup may have written to name, so the whole text is put back before
            // searching. It fits, as its length was checked above.
            std::strncpy(name, text.c_str(), sizeof name - 1);
            uint32_t type = 0;
            found = locatefile_extended(name, &path, &type, nullptr, 0) == 0;
        }
        if (found)
            dropload(name, path);
    }
}

// Registers a message without argument checking, so the function's signature has to match what the
// senders pass.
void addMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

// Called while the console class is being set up, before it is registered.
void addConsoleCommands(t_class *c)
{
    for (const CommandRow &row : commandRows)
        class_addcommand(c, row.command, row.enabler, nullptr, row.name);
    addMessage(c, asMethod(&updateCommand), "updatecommand");
    addMessage(c, asMethod(&saveTo), "saveto");
    addMessage(c, asMethod(&canInspect), "caninspect");
    addMessage(c, asMethod(&getTypeList), "gettypelist");
    addMessage(c, asMethod(&getDefExt), "getdefext");
    addMessage(c, asMethod(&getDefType), "getdeftype");
    addMessage(c, asMethod(&acceptsDrag), "acceptsdrag");
    addMessage(c, asMethod(&dragDrop), "dragdrop");
    addMessage(c, asMethod(&dragOpen), "drag_open");
}

} // namespace zov::app
