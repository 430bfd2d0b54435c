/* The File Preferences window, its table box and the slot operations it edits through.

   Rows are slot numbers from 1, kept in the data view as small integers standing in for row
   pointers. The window is a locked patcher with one "fpviewer"; the box asks its owner (the
   "filepreferences" object) for everything, and that object asks its own owner, or the
   program's slots when it has none. */
#include "app/filepreferences.h"

#include <cstddef>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/dataview.h"
#include "view/toolwindows.h"
#include "zov/jgraphics.h"
#include "zov/searchpath.h"

/* Named, not anonymous: the program builds its files in batches, where other files' helpers of
   the same names would meet these. */
namespace zov::app::fpwindow {

using zov::sym;

// Applies to the program's own slots alone: rows 1 to 3 are refused edits and addPath starts at
// row 4. An owner decides for itself through its "pathslot_isreadonly" message.
constexpr long kReadOnlyRows = 3;

t_symbol *noneSymbol() { return sym("<none>"); }

bool isNone(t_symbol *s) { return !s || s == noneSymbol() || !*s->s_name; }

/* --- the program's slots --- */

short folderOfName(t_symbol *name)
{
    char file[MAX_PATH_CHARS] = {};
    short folder = 0;
    // path_frompathname splits the name into a folder number and a remaining file name. Anything
    // left in file means the name is not a plain folder, so the answer is 0, which callers take as
    // no folder.
    if (isNone(name) || path_frompathname(name->s_name, &folder, file) != 0 || *file)
        return 0;
    return folder;
}

void addToSearchPath(t_symbol *name, t_atom_long flags)
{
    // Of the slot's flags, bit 0 alone is passed on, as the subfolders argument: flags of 3 give
    // 1, flags of 2 give 0.
    if (!isNone(name))
        path_addnamed(PATHLIST_SEARCH, name->s_name, (flags & 1) ? 1 : 0, 0);
}

void removeFromSearchPath(t_symbol *name)
{
    // Removal goes by folder number, so a name that does not resolve to a folder leaves the search
    // list as it is.
    if (short folder = folderOfName(name))
        path_remove(&zov::files::pathLists().search, folder, 1);
}

t_symbol *programLabel(long row)
{
    t_symbol *label = nullptr;
    path_getpreflabel(PATHLIST_SEARCH, row, &label);
    return label ? label : noneSymbol();
}

t_symbol *programPath(long row)
{
    t_symbol *path = nullptr;
    path_getprefstring(PATHLIST_SEARCH, row, &path);
    return path ? path : noneSymbol();
}

t_atom_long programFlags(long row)
{
    t_atom_long flags = 0;
    path_getprefflags(PATHLIST_SEARCH, row, &flags);
    return flags;
}

/* --- the objects --- */

struct t_filepreferences {
    // Must stay the first field: pointers to this struct are cast to t_object and back throughout.
    t_object ob;
    // Owned by this object, but the user can close it first; preferencesNotify then clears this
    // field and viewer together, and the next doShow builds a new window.
    t_object *patcher; /* the window, none until shown */
    t_object *viewer;  /* the fpviewer in it */
    // Null selects the program's slots. The pathslot functions take this value as their first
    // argument and branch on it.
    t_object *owner;
    t_symbol *title;
};

// The table box. It stores no slot data of its own: cell messages from the data view arrive here
// with a column and a row, and the answers are fetched through the pathslot functions at that
// moment.
struct t_fpviewer {
    t_jbox box;
    t_object *dv;
    // The first three are also attributes (brgba, frgba, frgba2); textColour is not, and reaches
    // the cells through the "textcolor" message.
    t_jrgba rowColour1, rowColour2, selectColour, textColour;
    double rowHeight;
    t_object *owner; /* the filepreferences object */
};

t_class *g_preferencesClass = nullptr;
t_class *g_viewerClass = nullptr;
t_fpviewer *g_activeViewer = nullptr;
// The one preferences object that showFilePreferences makes and reuses. preferencesFree clears it,
// so a later call makes a new one and does not touch a freed object.
t_object *g_programPreferences = nullptr;

// The pointer is a number in disguise and must never be dereferenced: slot 4 becomes the pointer
// value 4. Since slots start at 1, a null reference is free to mean no row.
t_rowref rowRef(long n) { return reinterpret_cast<t_rowref>(static_cast<intptr_t>(n)); }
long rowOf(t_rowref row) { return static_cast<long>(reinterpret_cast<intptr_t>(row)); }

// Takes two steps: the viewer's owner is the preferences object, whose own owner holds the slots.
// Null at either step means the program's slots, as the pathslot functions expect.
t_object *slotOwner(t_fpviewer *x)
{
    auto *p = reinterpret_cast<t_filepreferences *>(x->owner);
    return p ? p->owner : nullptr;
}

/* --- refreshing --- */

void updatePaths(t_filepreferences *x)
{
    auto *viewer = reinterpret_cast<t_fpviewer *>(x->viewer);
    if (!viewer || !viewer->dv)
        return;
    // Rows are only numbers, so matching the count is enough. With 5 slots and 3 rows, rows 4 and
    // 5 are added; with 5 slots and 7 rows, rows 7 and 6 are deleted from the end, whichever slots
    // were really removed.
    const long n = pathslot_getprefsize(x->owner), m = jdataview_getnumrows(viewer->dv);
    if (m < n) {
        for (long row = m + 1; row <= n; ++row)
            jdataview_addrow(viewer->dv, rowRef(row));
    } else if (m > n) {
        for (long row = m; row > n; --row) {
            t_rowref gone = rowRef(row);
            jdataview_deleterows(viewer->dv, 1, &gone);
        }
    } else {
        // With equal counts a slot's content may still have changed, so the null row asks for a
        // redraw without naming one row.
        jdataview_redrawrow(viewer->dv, nullptr);
    }
}

t_object *firstView(t_filepreferences *x)
{
    return x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
}

long selectedRow(t_filepreferences *x)
{
    // Selection belongs to a view, not to the data view, so without a window view there is none
    // and the answer is 0. The table allows several selected rows, but the commands work on the
    // first one returned.
    auto *viewer = reinterpret_cast<t_fpviewer *>(x->viewer);
    t_object *view = firstView(x);
    if (!viewer || !viewer->dv || !view)
        return 0;
    long count = 0;
    t_rowref *rows = nullptr;
    jdataview_getselectedrowsforview(viewer->dv, view, &count, &rows);
    const long row = count > 0 && rows ? rowOf(rows[0]) : 0;
    // The array of rows is this function's to free, and is released after the first entry has been
    // read.
    if (rows)
        sysmem_freeptr(rows);
    return row;
}

/* --- the viewer --- */

void viewerCellText(t_fpviewer *x, t_symbol *column, t_rowref ref, char *buffer, long size)
{
    // Name and path come from the slot, the number from the row itself. Other columns, "recursive"
    // among them, give empty text; that column's state is answered by viewerCellValue.
    if (!buffer || size <= 0)
        return;
    const long row = rowOf(ref);
    std::string text;
    t_symbol *s = nullptr;
    if (column == sym("name")) {
        pathslot_getname(slotOwner(x), row, &s);
    } else if (column == sym("path")) {
        pathslot_getpath(slotOwner(x), row, &s);
    } else if (column == sym("slot")) {
        text = std::to_string(row);
    }
    // s is still null when the column is not a symbol column or the slot gave no answer, and text
    // then stays as it was.
    if (s)
        text = s->s_name;
    zov::toolkit::copyCellText(text, buffer, size);
}

void viewerCellValue(t_fpviewer *x, t_symbol *column, t_rowref ref, long *count, t_atom *values)
{
    // On entry count is the room in values, on return the number of atoms written. With no room
    // for one atom nothing is touched.
    if (!count || !values || *count < 1)
        return;
    const long row = rowOf(ref);
    if (column == sym("slot")) {
        atom_setlong(values, row);
    } else if (column == sym("recursive")) {
        t_atom_long flags = 0;
        pathslot_getflags(slotOwner(x), row, &flags);
        // The checkbox shows bit 0 alone, the same bit addToSearchPath uses.
        atom_setlong(values, flags & 1);
    } else {
        *count = 0;
        // A count of 0 reports no value for the name and path columns, whose content is text from
        // viewerCellText.
        return;
    }
    *count = 1;
}

void viewerCellFileTypes(t_fpviewer *, t_symbol *column, t_rowref, long *count, uint32_t **types, char *folders)
{
    // Count is set to 0 before anything can fail, so an early return or a failed allocation leaves
    // the caller with a valid empty list.
    if (!count)
        return;
    *count = 0;
    if (column != sym("path") || !types)
        return;
    // Packs the four letters with the first in the highest byte: f, o, l, d are 0x66, 0x6F, 0x6C,
    // 0x64, giving 0x666F6C64. The block comes from sysmem_newptr and passes to the caller.
    if ((*types = reinterpret_cast<uint32_t *>(sysmem_newptr(sizeof(uint32_t))))) {
        **types = static_cast<uint32_t>('f') << 24 | static_cast<uint32_t>('o') << 16 | static_cast<uint32_t>('l') << 8 | 'd';
        *count = 1;
    }
    if (folders)
        *folders = 1;
}

void viewerClue(t_fpviewer *, t_symbol *column, t_rowref, t_symbol **category, t_symbol **name)
{
    if (category)
        *category = sym("filepreferenceswindow");
    if (name)
        *name = column;
}

void viewerColumnClue(t_fpviewer *x, t_symbol *column, t_symbol **category, t_symbol **name)
{
    // A header has no row; null will do because viewerClue ignores that argument.
    viewerClue(x, column, nullptr, category, name);
}

void viewerTextColour(t_fpviewer *x, t_symbol *, t_rowref, t_jrgba *colour)
{
    if (colour)
        *colour = x->textColour;
}

void editableComponent(t_fpviewer *x, t_rowref ref, long kindWhenEditable, long option, long *component, long *options)
{
    // A read-only row gets 0 for both answers whatever the column asked for. Both out pointers are
    // optional and tested separately.
    const bool readOnly = pathslot_isreadonly(slotOwner(x), rowOf(ref)) != 0;
    if (component)
        *component = readOnly ? 0 : kindWhenEditable;
    if (options)
        *options = readOnly ? 0 : option;
}

void viewerNameComponent(t_fpviewer *x, t_symbol *, t_rowref row, long *component, long *options)
{
    editableComponent(x, row, 2, 1, component, options);
}

void viewerPathComponent(t_fpviewer *x, t_symbol *, t_rowref row, long *component, long *options)
{
    editableComponent(x, row, 2, 25, component, options);
}

void viewerRecursiveComponent(t_fpviewer *, t_symbol *, t_rowref, long *component, long *options)
{
    // Unlike name and path, this column answers the same for read-only rows; a click there is
    // turned down later, in editRow.
    if (component)
        *component = 1;
    if (options)
        *options = 0;
}

/* After an edit, an owner's slots may have moved: the rows are refreshed while the window shows. */
void afterEdit(t_fpviewer *x)
{
    auto *p = reinterpret_cast<t_filepreferences *>(x->owner);
    if (p && p->owner && p->patcher)
        updatePaths(p);
}

t_symbol *symbolValue(long count, t_atom *values)
{
    // Gives null for an empty list or a first atom that is not a symbol, which the setters below
    // treat as nothing to do.
    return count > 0 && values && atom_gettype(values) == ATOM_SYMBOL ? atom_getsym(values) : nullptr;
}

/* An edit of a row that is not read-only: the slot's setter, then the refresh. */
template <typename Set>
void editRow(t_fpviewer *x, t_rowref ref, Set set)
{
    // Asked again here, not just when the cell is set up, because the "recursive" column offers
    // its component on read-only rows too.
    if (pathslot_isreadonly(slotOwner(x), rowOf(ref)))
        return;
    set(slotOwner(x), rowOf(ref));
    afterEdit(x);
}

void viewerNameValue(t_fpviewer *x, t_symbol *, t_rowref ref, long count, t_atom *values)
{
    // The lambda captures the symbol and leaves the choice of owner and row to editRow, so the
    // three setters share one read-only test and one refresh.
    if (t_symbol *name = symbolValue(count, values))
        editRow(x, ref, [name](t_object *owner, long row) { pathslot_setname(owner, row, name); });
}

void viewerPathValue(t_fpviewer *x, t_symbol *, t_rowref ref, long count, t_atom *values)
{
    if (t_symbol *path = symbolValue(count, values))
        editRow(x, ref, [path](t_object *owner, long row) { pathslot_setpath(owner, row, path); });
}

void viewerRecursiveValue(t_fpviewer *x, t_symbol *, t_rowref ref, long count, t_atom *values)
{
    if (count < 1 || !values)
        return;
    // Any nonzero value is stored as 1, so a 5 from the cell turns subfolders on just as a 1 does.
    const t_atom_long flags = atom_getlong(values) != 0 ? 1 : 0;
    editRow(x, ref, [flags](t_object *owner, long row) { pathslot_setflags(owner, row, flags); });
}

void viewerDoubleClick(t_fpviewer *, t_symbol *, t_rowref) {}

t_zov_err viewerNotify(t_fpviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->box, s, msg, sender, data);
}

// These two are a pair: the data view is told of a patcher view when it appears and again when it
// goes, with the same view pointer.
void viewerNewView(t_fpviewer *x, t_object *view) { jdataview_patchervis(x->dv, view, &x->box.b_ob); }
void viewerFreeView(t_fpviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

long viewerContainerSizeChange(t_fpviewer *x, double width, double height, double *newWidth, double *newHeight)
{
    // The box keeps its top left corner and stretches to the container's far edges. At 0, 0 in a
    // 700 by 500 container it becomes 700 by 500; at 10, 20 it would become 690 by 480.
    t_rect r{};
    jbox_get_patching_rect(&x->box.b_ob, &r);
    if (newWidth)
        *newWidth = width - r.x;
    if (newHeight)
        *newHeight = height - r.y;
    return 1;
}

void addColumn(t_object *dv, const char *name, const char *label, long width, long minimum, long maximum,
               bool numeric, const char *component, const char *value)
{
    // The strings given as component and value are message names sent to the client; each must
    // match a name in makeViewerClass's method table. A null leaves that message unset, which is
    // how "slot" stays a display column.
    t_object *c = jdataview_addcolumn(dv, sym(name), nullptr, 1);
    if (!c)
        return;
    jcolumn_setlabel(c, gensym_tr(label));
    jcolumn_setminwidth(c, minimum);
    jcolumn_setmaxwidth(c, maximum);
    jcolumn_setwidth(c, width);
    jcolumn_setnumeric(c, numeric ? 1 : 0);
    jcolumn_setcellcluemsg(c, sym("cellclue"));
    jcolumn_setcelltextcolormsg(c, sym("textcolor"));
    if (component)
        jcolumn_setrowcomponentmsg(c, sym(component));
    if (value)
        jcolumn_setvaluemsg(c, sym(value), nullptr, nullptr);
}

void makeDataView(t_fpviewer *x)
{
    t_object *dv = x->dv;
    // Makes the viewer the object that answers the cell messages named in the columns below.
    jdataview_setclient(dv, &x->box.b_ob);
    addColumn(dv, "slot", "#", 35, 20, 100, true, nullptr, nullptr);
    addColumn(dv, "name", "Name", 120, 35, 250, false, "name_rowcomponent", "name_setvalue");
    if (t_object *name = jdataview_getnamedcolumn(dv, sym("name")))
        jcolumn_sethideable(name, 1);
    addColumn(dv, "path", "Path", 350, 35, 1000, false, "path_rowcomponent", "path_setvalue");
    addColumn(dv, "recursive", "Subfolders", 60, 20, 100, true, "recursive_rowcomponent", "recursive_setvalue");
    jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
    jdataview_setautosizeright(dv, 1);
    jdataview_setmultiselect(dv, 1);
    jdataview_setdragenabled(dv, 0);
    // Row height, font and colours are taken from the box here once, so they have to be final
    // before this function runs; viewerNew orders its steps for that.
    jdataview_setrowheight(dv, x->rowHeight);
    if (t_symbol *font = jbox_get_fontname(&x->box.b_ob))
        jdataview_setfontname(dv, font);
    jdataview_setfontsize(dv, jbox_get_fontsize(&x->box.b_ob));
    jdataview_setrowcolor1(dv, &x->rowColour1);
    jdataview_setrowcolor2(dv, &x->rowColour2);
    jdataview_setselectcolor(dv, &x->selectColour);
}

void tableColour(const char *name, t_jrgba *colour)
{
    *colour = {1, 1, 1, 1};
    // The opaque white set above remains if the lookup writes nothing for this name.
    jcolor_getcolor(sym(name), colour, nullptr);
}

void *viewerNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_fpviewer *>(zov::toolkitboxes::newWidgetBox(
        g_viewerClass, argc, argv, &d, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWBOTH));
    if (!x)
        return nullptr;
    // Defaults go in before attr_dictionary_process, which lets the box's own attributes replace
    // them. The window's box passes a rowheight of 22, so the 14 below is overwritten before
    // makeDataView reads it; the other order would lose the 22.
    x->owner = nullptr;
    x->rowHeight = 14;
    tableColour("inspector_background", &x->rowColour1);
    tableColour("refbar_stripe2", &x->rowColour2);
    tableColour("inspector_selectedrow", &x->selectColour);
    tableColour("zovwindow_posttext", &x->textColour);
    attr_dictionary_process(x, d);
    x->dv = jdataview_new();
    if (x->dv)
        makeDataView(x);
    jbox_ready(&x->box);
    g_activeViewer = x;
    return x;
}

void viewerFree(t_fpviewer *x)
{
    // Cleared only when it still points here, since a viewer made later has already taken its
    // place.
    if (g_activeViewer == x)
        g_activeViewer = nullptr;
    // The data view belongs to the viewer and is freed before the box it has as its client.
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->box);
}

void makeViewerClass()
{
    using zov::asMethod;
    t_class *c = class_new("fpviewer", asMethod(&viewerNew), asMethod(&viewerFree), sizeof(t_fpviewer), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    struct Method {
        method m;
        const char *name;
    } const methods[] = {
        {asMethod(&viewerNotify), "notify"},
        {asMethod(&viewerNewView), "newpatcherview"},
        {asMethod(&viewerFreeView), "freepatcherview"},
        {asMethod(&viewerContainerSizeChange), "containersizechange"},
        {asMethod(&viewerCellText), "getcelltext"},
        {asMethod(&viewerCellValue), "getcellvalue"},
        {asMethod(&viewerCellFileTypes), "getcellfiletypes"},
        {asMethod(&viewerColumnClue), "columnclue"},
        {asMethod(&viewerClue), "cellclue"},
        {asMethod(&viewerTextColour), "textcolor"},
        {asMethod(&viewerNameComponent), "name_rowcomponent"},
        {asMethod(&viewerPathComponent), "path_rowcomponent"},
        {asMethod(&viewerRecursiveComponent), "recursive_rowcomponent"},
        {asMethod(&viewerNameValue), "name_setvalue"},
        {asMethod(&viewerPathValue), "path_setvalue"},
        {asMethod(&viewerRecursiveValue), "recursive_setvalue"},
        {asMethod(&viewerDoubleClick), "doubleclick"},
    };
    // The names registered here are the other half of the strings in makeDataView; renaming one
    // side alone cuts a column off from its method.
    for (const Method &m : methods)
        class_addmethod(c, m.m, m.name, ATOM_NOTCALLABLE, 0);
    // Ties attribute names to field offsets: brgba is the first row colour, frgba the second,
    // frgba2 the selection colour.
    for (const auto &[name, offset] : {std::pair{"brgba", offsetof(t_fpviewer, rowColour1)},
                                       std::pair{"frgba", offsetof(t_fpviewer, rowColour2)},
                                       std::pair{"frgba2", offsetof(t_fpviewer, selectColour)}}) {
        // A t_jrgba is exposed in place as four consecutive float64 values, so the attribute
        // writes straight into the struct at the given offset.
        class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<long>(offset)));
        class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
    }
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_fpviewer, rowHeight))));
    // Set by makePatcher once the box exists. Until then slotOwner answers null and the cells
    // would read the program's slots.
    class_addattr(c, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_fpviewer, owner))));
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    g_viewerClass = c;
}

/* --- the window --- */

std::string quotedTitle(t_symbol *title)
{
    // The title is placed in an attribute string that is split at spaces, so File Preferences must
    // be wrapped in quotes to stay one value. A title without spaces goes in bare, and a null
    // title becomes empty text.
    const std::string text = title ? title->s_name : "";
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

t_object *makePatcher(t_filepreferences *x)
{
    const double left = 200, top = 100, width = 585, height = 380;
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f "
                                         "@presentation 0 @noedit 1 @toolbarid filepreferenceswindow",
                                         left, top, width, height, quotedTitle(x->title).c_str(), 1.0, 1.0, 1.0, 1.0);
    t_object *patcher = zov::view::newToolWindowPatcher(d);
    // The dictionary serves only to make the patcher and is released whether or not that worked.
    if (d)
        object_free(d);
    if (!patcher)
        return nullptr;
    object_attr_setlong(patcher, sym("locked"), 1);
    object_attr_setlong(patcher, sym("enablehscroll"), 0);
    object_attr_setlong(patcher, sym("enablevscroll"), 0);
    // Attaching is what brings the patcher's "free" message to preferencesNotify. If attaching by
    // registration fails, the patcher is first registered under a unique name and then attached
    // directly.
    if (object_attach_byptr_register(x, patcher, sym("nobox")) != ZOV_ERR_NONE) {
        object_register(sym("nobox"), symbol_unique(), patcher);
        object_attach_byptr(x, patcher);
    }
    t_object *box = newobject_sprintf(patcher, "@zovclass fpviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s "
                                               "\t\t@fontsize 14. @rowheight 22.",
                                      0.0, 0.0, width, height, "Arial");
    x->viewer = box ? jbox_get_object(box) : nullptr;
    // The window is still returned without its table. updatePaths and selectedRow test viewer for
    // null, so the window then shows no rows and reports no selection.
    if (!x->viewer) {
        object_error(&x->ob, "could not make fpviewer");
        return patcher;
    }
    // Done before doShow calls updatePaths, so the first rows added already read from the right
    // owner.
    object_attr_setobj(x->viewer, sym("owner"), &x->ob);
    object_attach_byptr_register(x, x->viewer, sym("nobox"));
    return patcher;
}

void doShow(t_filepreferences *x)
{
    // An open window is reused. After a close, patcher is null again and a new window is built
    // with the same object, owner and title.
    if (!x->patcher)
        x->patcher = makePatcher(x);
    if (!x->patcher)
        return;
    object_method(x->patcher, sym("vis"));
    // The view is looked up after "vis", because the patcher may have no view until it is shown.
    if (t_object *view = firstView(x))
        object_attr_setobj(view, sym("owner"), &x->ob);
    // makePatcher adds no rows; a new table is filled here, and a reused one is brought up to
    // date.
    updatePaths(x);
}

t_zov_err preferencesNotify(t_filepreferences *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // Testing sender first keeps a null sender from matching a null patcher. Watchers hear
    // "wclose" while the pointers are still set; then both are cleared, since the viewer lived
    // inside the patcher being freed.
    if (msg == sym("free") && sender && sender == x->patcher) {
        object_notify(x, sym("wclose"), nullptr);
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        x->viewer = nullptr;
    }
    return ZOV_ERR_NONE;
}

/* --- commands --- */

t_zov_err addPath(t_filepreferences *x, t_symbol *, long, t_atom *, t_atom *)
{
    // The new slot follows the last one: with 5 slots it is 6. For the program's slots it is at
    // least 4, so a list of 1 slot gives max(2, 4) = 4.
    long next = pathslot_getprefsize(x->owner) + 1;
    /* The program's first slots are read-only: a row added among them could not be edited. */
    if (!x->owner)
        next = std::max(next, kReadOnlyRows + 1);
    // The limit holds for the program's slots; an owner sets its own.
    if (!x->owner && next > PATH_MAX_SLOTS)
        return ZOV_ERR_NONE;
    // The slot starts without a path and with flags 1, subfolders on. For the program's slots the
    // folder joins the search path later, when pathslot_setpath gives the row one.
    pathslot_addslot(x->owner, next, nullptr, 1, nullptr, 0);
    updatePaths(x);
    return ZOV_ERR_NONE;
}

t_zov_err removePath(t_filepreferences *x, t_symbol *, long, t_atom *, t_atom *)
{
    const long row = selectedRow(x);
    // The same test as removeEnabled, repeated because the command can be run without its enabling
    // function being asked.
    if (!row || pathslot_isreadonly(x->owner, row))
        return ZOV_ERR_NONE;
    if (x->owner) {
        pathslot_removeslot(x->owner, row);
        updatePaths(x);
        return ZOV_ERR_NONE;
    }
    // Must come before the slot is rewritten, because the folder to remove is found from the path
    // still stored there.
    removeFromSearchPath(programPath(row));
    // The last slot is wiped whole: path, flags and label. An earlier one loses its path but keeps
    // flags and label, so the slots after it keep their numbers: of 7 slots, removing 5 leaves 6
    // and 7 in place.
    if (row == pathslot_getprefsize(nullptr)) {
        path_setprefstring(PATHLIST_SEARCH, row, noneSymbol(), 0, noneSymbol(), 0);
        updatePaths(x);
    } else {
        path_setprefstring(PATHLIST_SEARCH, row, noneSymbol(), programFlags(row), programLabel(row), 0);
        if (auto *viewer = reinterpret_cast<t_fpviewer *>(x->viewer))
            jdataview_redrawrow(viewer->dv, rowRef(row));
    }
    return ZOV_ERR_NONE;
}

t_zov_err listPaths(t_filepreferences *x, t_symbol *, long, t_atom *, t_atom *)
{
    t_handle h = pathslot_listpaths(x->owner);
    if (!h)
        return ZOV_ERR_NONE;
    // A handle of size 0 is not read. Otherwise the text is taken up to its first zero byte and
    // copied, so the handle can be freed at once.
    const std::string text(*h, sysmem_handlesize(h) ? std::strlen(*h) : 0);
    sysmem_freehandle(h);
    auto *editor = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jed"), 0, nullptr));
    if (!editor)
        return ZOV_ERR_NONE;
    t_atom a;
    atom_setsym(&a, gensym(text.c_str()));
    object_method_typed(editor, sym("settext"), 1, &a, nullptr);
    object_attr_setsym(editor, sym("title"), gensym_tr("Path List"));
    return ZOV_ERR_NONE;
}

t_zov_err reveal(t_filepreferences *x, t_symbol *, long, t_atom *, t_atom *)
{
    const long row = selectedRow(x);
    t_symbol *path = nullptr;
    if (row)
        pathslot_getpath(x->owner, row, &path);
    const short folder = folderOfName(path);
    if (!folder)
        return ZOV_ERR_NONE;
    if (auto *workspace = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")))) {
        // The folder number travels by value in the pointer argument. The workspace object is made
        // for this one message and freed after it.
        object_method(workspace, sym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)));
        object_free(workspace);
    }
    return ZOV_ERR_NONE;
}

long alwaysEnabled(t_filepreferences *) { return 1; }
long removeEnabled(t_filepreferences *x)
{
    // Applies removePath's own conditions, so the command is offered exactly when it would act.
    const long row = selectedRow(x);
    return row && !pathslot_isreadonly(x->owner, row);
}
long listPathsEnabled(t_filepreferences *x) { return pathslot_getprefsize(x->owner) != 0; }
long rowSelectedEnabled(t_filepreferences *x) { return selectedRow(x) != 0; }

t_atom_long preferencesUpdateCommand(t_filepreferences *x, t_symbol *name, t_atom_long *enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

void preferencesVis(t_filepreferences *x) { doShow(x); }

void *preferencesNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_filepreferences *>(object_alloc(g_preferencesClass));
    if (!x)
        return nullptr;
    x->patcher = x->viewer = nullptr;
    // An object as first argument becomes the owner; no argument, or one of another type, leaves
    // null and so the program's slots. The "owner" attribute can set it later.
    x->owner = argc > 0 && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    x->title = gensym_tr("File Preferences");
    return x;
}

void preferencesFree(t_filepreferences *x)
{
    // The field is cleared and the object detached before the patcher is freed; otherwise its
    // "free" message could come back to preferencesNotify while this object is being taken down.
    if (t_object *patcher = x->patcher) {
        x->patcher = nullptr;
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
    if (g_programPreferences == &x->ob)
        g_programPreferences = nullptr;
}

void makePreferencesClass()
{
    using zov::asMethod;
    t_class *c = class_new("filepreferences", asMethod(&preferencesNew), asMethod(&preferencesFree),
                           sizeof(t_filepreferences), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&preferencesNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&preferencesUpdateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&preferencesVis), "vis", 0);
    // Each command is registered with the function that says whether it is enabled; the two should
    // keep the same conditions.
    class_addcommand(c, asMethod(&addPath), asMethod(&alwaysEnabled), nullptr, "addpath");
    class_addcommand(c, asMethod(&removePath), asMethod(&removeEnabled), nullptr, "removepath");
    class_addcommand(c, asMethod(&listPaths), asMethod(&listPathsEnabled), nullptr, "listpaths");
    class_addcommand(c, asMethod(&reveal), asMethod(&rowSelectedEnabled), nullptr, "revealinfinder");
    class_addattr(c, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_filepreferences, owner))));
    class_addattr(c, attr_offset_new("title", sym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_filepreferences, title))));
    class_register(sym("nobox"), c);
    g_preferencesClass = c;
}

/* Sends an owner a slot message with its arguments. */
template <typename... Args>
void *askOwner(t_object *owner, const char *message, Args... args)
{
    // The answer is one pointer-sized value that callers cast to what the message returns.
    // Arguments should be pointer-sized too, hence longArg.
    return object_method(owner, sym(message), args...);
}

// Widens through t_ptr_int because a long can be narrower than a pointer on some platforms.
void *longArg(long n) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(n)); }

/* A slot's field: the owner's answer to its message, or the program's slot's. */
template <typename T, typename Program>
void readSlot(t_object *owner, const char *message, long row, T *out, Program program)
{
    if (!out)
        return;
    // The output is reset before the message is sent, so an owner that does not write an answer
    // leaves a null symbol or zero flags, not the caller's old value.
    if (owner) {
        *out = T{};
        askOwner(owner, message, longArg(row), out);
        return;
    }
    *out = program(row);
}

} // namespace zov::app::fpwindow

namespace fp = zov::app::fpwindow;

extern "C" {

void pathslot_getname(t_object *owner, long row, t_symbol **name)
{
    fp::readSlot(owner, "pathslot_getname", row, name, fp::programLabel);
}

void pathslot_setname(t_object *owner, long row, t_symbol *name)
{
    if (owner) {
        fp::askOwner(owner, "pathslot_setname", fp::longArg(row), name);
        return;
    }
    // The program's slot is written as a whole, so the current path and flags are read back and
    // passed in again with the new label. The search path is not touched, as a label plays no part
    // in it.
    path_setprefstring(PATHLIST_SEARCH, row, fp::programPath(row), fp::programFlags(row), name, 0);
}

void pathslot_getpath(t_object *owner, long row, t_symbol **path)
{
    fp::readSlot(owner, "pathslot_getpath", row, path, fp::programPath);
}

void pathslot_setpath(t_object *owner, long row, t_symbol *path)
{
    if (owner) {
        fp::askOwner(owner, "pathslot_setpath", fp::longArg(row), path);
        return;
    }
    if (!path)
        return;
    // Read before the write, because the old path is needed afterwards to take its folder off the
    // search path.
    t_symbol *old = fp::programPath(row);
    const t_atom_long flags = fp::programFlags(row);
    path_setprefstring(PATHLIST_SEARCH, row, path, flags, fp::programLabel(row), 0);
    // The path is read back because the stored form decides, not the argument. Symbols are unique,
    // so comparing pointers compares text; when it is unchanged the search path is left alone.
    t_symbol *now = fp::programPath(row);
    if (now == old)
        return;
    // Swaps the folders: changing a slot from A to B removes A and adds B with the slot's existing
    // flags.
    fp::removeFromSearchPath(old);
    fp::addToSearchPath(now, flags);
}

void pathslot_getflags(t_object *owner, long row, t_atom_long *flags)
{
    fp::readSlot(owner, "pathslot_getflags", row, flags, fp::programFlags);
}

void pathslot_setflags(t_object *owner, long row, t_atom_long flags)
{
    if (owner) {
        fp::askOwner(owner, "pathslot_setflags", fp::longArg(row), reinterpret_cast<void *>(static_cast<t_ptr_int>(flags)));
        return;
    }
    const t_atom_long old = fp::programFlags(row);
    t_symbol *path = fp::programPath(row);
    path_setprefstring(PATHLIST_SEARCH, row, path, flags, fp::programLabel(row), 0);
    if (old == flags)
        return;
    // The subfolders setting is given to the search path when a folder is added, so a change means
    // taking the folder out and adding it again.
    fp::removeFromSearchPath(path);
    fp::addToSearchPath(path, flags);
}

long pathslot_isreadonly(t_object *owner, long row)
{
    if (owner)
        return static_cast<long>(reinterpret_cast<t_ptr_int>(fp::askOwner(owner, "pathslot_isreadonly", fp::longArg(row))));
    // Rows 1, 2 and 3 answer 1 and row 4 answers 0. Row 0, no selection, also counts as read-only.
    return row <= fp::kReadOnlyRows;
}

long pathslot_getprefsize(t_object *owner)
{
    if (owner)
        return static_cast<long>(reinterpret_cast<t_ptr_int>(fp::askOwner(owner, "pathslot_getprefsize")));
    return path_getprefsize(PATHLIST_SEARCH);
}

void pathslot_addslot(t_object *owner, long slot, t_symbol *path, t_atom_long flags, t_symbol *label, long more)
{
    if (owner) {
        fp::askOwner(owner, "pathslot_addslot", fp::longArg(slot), path, reinterpret_cast<void *>(static_cast<t_ptr_int>(flags)),
                 label, fp::longArg(more));
        return;
    }
    char fallback[64];
    // A slot without a label gets one from its number, so slot 7 becomes "userpath_7". The prefix,
    // the longest 64-bit number and the final zero need 30 characters, well within 64.
    std::snprintf(fallback, sizeof fallback, "userpath_%ld", slot);
    path_setprefstring(PATHLIST_SEARCH, slot, path ? path : fp::noneSymbol(), flags, label ? label : gensym(fallback), more);
}

void pathslot_removeslot(t_object *owner, long row)
{
    // Does nothing without an owner; removePath clears the program's slots itself and does not
    // call this for them.
    if (owner)
        fp::askOwner(owner, "pathslot_removeslot", fp::longArg(row));
}

t_handle pathslot_listpaths(t_object *owner)
{
    // From either source the caller receives a handle to free, as listPaths does with
    // sysmem_freehandle, and has to allow for null.
    if (owner)
        return static_cast<t_handle>(fp::askOwner(owner, "pathslot_listpaths"));
    return path_tobuffer(&zov::files::pathLists().search);
}

void filepreferences_initclass(void)
{
    // Makes repeated calls harmless. The class tested here is the last one made, so once it is set
    // the viewer class has been registered too.
    if (fp::g_preferencesClass)
        return;
    fp::makeViewerClass();
    fp::makePreferencesClass();
    for (const char *name : {"path", "name", "slot", "<none>", "recursive"})
        gensym(name);
}

} // extern "C"

namespace zov::app {

void showFilePreferences()
{
    filepreferences_initclass();
    // Made without arguments, so its owner is null and it edits the program's slots. Closing the
    // window does not free this object, and the next call shows a new window from it.
    if (!fp::g_programPreferences)
        fp::g_programPreferences = static_cast<t_object *>(object_new_typed(fp::sym("nobox"), fp::sym("filepreferences"), 0, nullptr));
    if (fp::g_programPreferences)
        fp::doShow(reinterpret_cast<fp::t_filepreferences *>(fp::g_programPreferences));
}

long filePreferencesSelectedRow(t_object *preferences)
{
    // Answers 0 both for a null object and when no row is selected.
    return preferences ? fp::selectedRow(reinterpret_cast<fp::t_filepreferences *>(preferences)) : 0;
}

t_object *filePreferencesViewer(t_object *preferences)
{
    return preferences ? reinterpret_cast<fp::t_filepreferences *>(preferences)->viewer : nullptr;
}

t_object *fpviewerDataView(t_object *viewer)
{
    return viewer ? reinterpret_cast<fp::t_fpviewer *>(viewer)->dv : nullptr;
}

void fpviewerCellText(t_object *viewer, t_symbol *column, long row, char *buffer, long size)
{
    // Runs the same code as the "getcelltext" message, so the text matches what the table is
    // given. The viewer must not be null here, unlike in the functions above.
    fp::viewerCellText(reinterpret_cast<fp::t_fpviewer *>(viewer), column, fp::rowRef(row), buffer, size);
}

} // namespace zov::app
