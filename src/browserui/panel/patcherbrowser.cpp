/* "patcherbrowser", the controller of a browser panel beside a patcher view (its target): it
   answers the results list and the filter-tab list of its own patcher, forwards what is
   particular to a category to the category owner, queries the shared model and shows the rows
   the model announces. "browserdragger" is the drag source of one row.

   Row and tab texts handed to the lists are cut at 255 bytes on a UTF-8 boundary; the labels
   joined with a subcategory are new texts the list frees. "detailsaction" sends the owner
   only its typed messages ("help", "ref"), so a link in the details cannot reach the owner's
   raw-argument methods. Main thread only. */
#include "browserui/panel/patcherbrowser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/filedatabase.h"
#include "browser/ownerkit.h"
#include "browserui/panel/browsermodel.h"
#include "browserui/panel/panelbuilder.h"
#include "browserui/panel/resultsrows.h"
#include "files/charset.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "time/deferred.h"

namespace zov::browserui {

namespace {

using zov::browser::FilterTabFn;
using zov::browser::MakeDetailsFn;
using zov::browser::OucDictionaryFn;
using zov::browser::PreviewFn;

// State of one panel. ob comes first because a panel is passed around as a t_object pointer and
// cast back to this struct. The box pointers belong to the patcher and are cleared with it in
// forgetPatcher, while results, query, tabs and savedSelection are given up in panel_free.
struct PatcherBrowser {
    t_object ob;
    t_object *patcher, *view, *target;
    t_object *label, *resultsView, *filterTabs, *searchField, *details, *divider;
    t_symbol *category, *searchText, *classnamespace;
    // The file database's listener: its "update" makes the panel send its query again, and its
    // "free" clears this pointer.
    t_object *listener;
    t_dictionary *results; /* retained */
    t_dictionary *query;   /* retained */
    t_object *owner;
    t_dictionary *tabs; /* made by the owner for the panel, which frees it */
    // The selected cells of a results view that panel_switchview deleted, put back and freed at
    // the next "results_refreshed".
    long savedCount;
    t_atom *savedSelection;
    // subcategory is the index in use within the selected tab, 0 showing the tab's plain label.
    // pendingSubcategory is the index restoreTab leaves for the next tab_itemselected, -1 when
    // none waits.
    long subcategory, pendingSubcategory;
    // shrunk makes the next mouse-up free the panel, tallHeader moves the lists down to make room
    // for the view switch, and popupOpen keeps a click from freeing the panel while the
    // subcategory menu is up.
    char shrunk, tallHeader, popupOpen;
    ViewSwitch views;
    double width, height; /* what the boxes were last laid out for */
};

// One row being dragged. dragrole and filename are taken when the dragger is made, while row is an
// index into the panel's results, and panel is a plain pointer that must be checked against the
// live objects before use.
struct BrowserDragger {
    t_object ob;
    t_object *panel;
    long row;
    t_symbol *dragrole;
    t_symbol *filename;
};

t_class *g_panelClass = nullptr, *g_draggerClass = nullptr;
// One entry for a target, so a second panel on the same target takes over the first one's entry;
// panel_free therefore removes an entry only when it still points to the panel being freed.
std::unordered_map<t_object *, PatcherBrowser *> g_panels; // by target; main thread only
// Saved queries by tabKey, made at the first save and left in place when a panel is freed, so the
// next panel of the category can start from them.
t_dictionary *g_selectedTabs = nullptr;                     // shared by every panel
PanelSeams g_panelSeams;
// Row and tab texts share this buffer across panels, so a text taken from it holds only until the
// next one is asked for.
char g_rowText[256];
char g_emptyText[1];

t_symbol *controllerName() { return gensym("__patcherbrowser__"); }

bool isPanelDictionary(void *x) { return x && object_classname(x) == gensym("dictionary"); }

/* The model keeps its own reference to the results a panel holds: the panel takes another. */
void keepRetained(t_dictionary **slot, t_dictionary *value)
{
    // Retained before the old one is released, so handing in the dictionary already held cannot
    // drop its last reference.
    if (value)
        object_retain(reinterpret_cast<t_object *>(value));
    if (*slot)
        object_release(reinterpret_cast<t_object *>(*slot));
    *slot = value;
}

/* A query dictionary the owner made for the panel: the panel's own. */
void keepOwned(t_dictionary **slot, t_dictionary *value)
{
    // No retain here: the reference the owner created passes to the panel, and a null value just
    // empties the slot.
    if (*slot)
        object_release(reinterpret_cast<t_object *>(*slot));
    *slot = value;
}

/* The row dictionaries of the kept results. */
std::pair<long, t_atom *> rowsOf(PatcherBrowser *x)
{
    t_object *array = nullptr;
    long count = 0;
    t_atom *rows = nullptr;
    // Without results, or without a "results" array in them, the count stays 0 and rowAt turns
    // down every row.
    if (x->results && dictionary_getatomarray(x->results, gensym("results"), &array) == 0 && array)
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &count, &rows);
    return {count, rows};
}

t_dictionary *rowAt(PatcherBrowser *x, long row)
{
    auto [count, rows] = rowsOf(x);
    // With 3 rows, 0 to 2 pass while -1 and 3 give null. An entry that is not a dictionary gives
    // null as well, so callers need a single test.
    if (row < 0 || row >= count)
        return nullptr;
    auto *d = static_cast<t_object *>(atom_getobj(rows + row));
    return isPanelDictionary(d) ? reinterpret_cast<t_dictionary *>(d) : nullptr;
}

// Answers null for a null row as well as for a missing key, so rowAt's result can be passed
// straight in.
t_symbol *rowSymbol(t_dictionary *row, const char *key)
{
    t_symbol *s = nullptr;
    if (!row || dictionary_getsym(row, gensym(key), &s) != 0)
        return nullptr;
    return s;
}

/* The tab dictionaries of the owner's filter tabs. */
std::pair<long, t_atom *> tabsOf(PatcherBrowser *x)
{
    t_object *array = nullptr;
    long count = 0;
    t_atom *tabs = nullptr;
    if (x->tabs && dictionary_getatomarray(x->tabs, gensym("tabs"), &array) == 0 && array)
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &count, &tabs);
    return {count, tabs};
}

t_dictionary *tabAt(PatcherBrowser *x, long row)
{
    auto [count, tabs] = tabsOf(x);
    if (row < 0 || row >= count)
        return nullptr;
    auto *d = static_cast<t_object *>(atom_getobj(tabs + row));
    return isPanelDictionary(d) ? reinterpret_cast<t_dictionary *>(d) : nullptr;
}

// Empty for a null tab or one without "subcategories". A name's position here is the subcategory
// number used in the rest of the panel, so the order must stay as the owner gave it.
std::vector<t_symbol *> subcategoriesOf(t_dictionary *tab)
{
    std::vector<t_symbol *> names;
    t_object *array = nullptr;
    if (!tab || dictionary_getatomarray(tab, gensym("subcategories"), &array) != 0 || !array)
        return names;
    long count = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &count, &argv);
    for (long i = 0; i < count; ++i)
        names.push_back(atom_getsym(argv + i));
    return names;
}

// A category named "file" gives "patcherbrowser_file_selectedtab". The class namespace is not part
// of the key, so panels of one category share their saved tab across namespaces.
std::string tabKey(PatcherBrowser *x)
{
    return std::string("patcherbrowser_") + (x->category ? x->category->s_name : "") + "_selectedtab";
}

void setSelected(t_object *list, long index)
{
    if (!list)
        return;
    t_atom a;
    atom_setlong(&a, index);
    object_attr_setvalueof(list, gensym("selected"), 1, &a);
}

void tab_itemselected(PatcherBrowser *x, long row);

/* Selects the tab in the list, which applies it; a list whose view has not made its rows yet
   keeps no selection, and the tab is applied as the list would. */
void selectTab(PatcherBrowser *x, long row)
{
    setSelected(x->filterTabs, row);
    // Null and zero going in ask for the value in newly allocated memory, which is freed once ac
    // has told whether a selection was kept.
    long ac = 0;
    t_atom *av = nullptr;
    const bool kept = object_attr_getvalueof(x->filterTabs, gensym("selected"), &ac, &av) == 0 && ac > 0;
    sysmem_freeptr(av);
    if (!kept)
        tab_itemselected(x, row);
}

} // namespace

// Builds the query from the panel's state: text, category and namespace, an empty symbol standing
// in for a missing one, with the owner's dictionary under "extra". The rows do not come back from
// this call but as a "results" notice in panel_notify.
void patcherbrowser_sendquery(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    t_dictionary *q = dictionary_new();
    dictionary_appendsym(q, gensym("text"), x->searchText ? x->searchText : gensym(""));
    dictionary_appendsym(q, gensym("category"), x->category ? x->category : gensym(""));
    dictionary_appendsym(q, gensym("classnamespace"), x->classnamespace ? x->classnamespace : gensym(""));
    if (!isPanelDictionary(x->query))
        post("SENDQUERY NOGOOD\n");
    // A clone goes in because q owns what is appended and is freed below; with x->query itself the
    // panel would be left holding a freed dictionary. Without a query, an empty dictionary keeps
    // the key present.
    dictionary_appenddictionary(q, gensym("extra"),
                                reinterpret_cast<t_object *>(isPanelDictionary(x->query) ? dictionary_clone(x->query)
                                                                                    : dictionary_new()));
    if (t_object *model = browsermodel_shared())
        object_method(model, gensym("query"), q);
    object_free(q);
}

namespace {

// Stores a copy of the current query as the category's saved tab, deleting the old entry first. It
// has to be a copy: x->query is released when another tab is applied or the panel is freed, and
// the saved one must outlive both.
void saveSelectedTab(PatcherBrowser *x)
{
    if (!isPanelDictionary(x->query)) {
        post("NOGOOD!\n");
        return;
    }
    if (!g_selectedTabs)
        g_selectedTabs = dictionary_new();
    t_symbol *key = gensym(tabKey(x).c_str());
    if (dictionary_hasentry(g_selectedTabs, key))
        dictionary_deleteentry(g_selectedTabs, key);
    dictionary_appenddictionary(g_selectedTabs, key, reinterpret_cast<t_object *>(dictionary_clone(x->query)));
}

// Makes a tab and subcategory current. The owner turns the two numbers into a query dictionary,
// which replaces x->query and is then saved and sent; both of those steps read x->query, so the
// replacement has to come first.
void applyTab(PatcherBrowser *x, long row, long subcategory)
{
    if (subcategory != x->subcategory) {
        // Set before the repaint, since tab_getitem builds the selected tab's label from it.
        x->subcategory = subcategory;
        if (x->filterTabs)
            object_method(x->filterTabs, gensym("repaintrow"), row);
    }
    t_dictionary *extra = nullptr;
    if (auto ouc = zov::browser::ownerFunction<OucDictionaryFn>(x->owner, "ouc_dictionary"))
        ouc(x->owner, row, subcategory, &extra);
    keepOwned(&x->query, extra);
    saveSelectedTab(x);
    patcherbrowser_sendquery(&x->ob);
}

/* Answers whether a saved tab was selected. */
bool restoreTab(PatcherBrowser *x)
{
    t_object *saved = nullptr;
    if (!g_selectedTabs || dictionary_getdictionary(g_selectedTabs, gensym(tabKey(x).c_str()), &saved) != 0 || !saved)
        return false;
    auto *d = reinterpret_cast<t_dictionary *>(saved);
    t_symbol *filter = nullptr;
    if (dictionary_getsym(d, gensym("filter"), &filter) == 0 && filter) {
        // The saved text is taken over even when no saved tab is found further down, so the first
        // tab, chosen instead, is queried with it.
        x->searchText = filter;
        if (x->searchField) {
            t_atom a;
            atom_setsym(&a, filter);
            object_method_typed(x->searchField, gensym("set"), 1, &a, nullptr);
        }
    }
    t_symbol *category = nullptr;
    if (dictionary_getsym(d, gensym("category"), &category) != 0 || !category)
        return false;
    // Tabs are matched by label and not by a saved index, so a tab that moved in the owner's list
    // is still found. When no label matches the answer is false, and patcherbrowser_initquery
    // selects tab 0.
    auto [count, tabs] = tabsOf(x);
    for (long i = 0; i < count; ++i) {
        t_dictionary *tab = tabAt(x, i);
        if (!tab || rowSymbol(tab, "label") != category)
            continue;
        const std::vector<t_symbol *> subs = subcategoriesOf(tab);
        t_symbol *sub = nullptr;
        // Set before selectTab, because the selection ends in tab_itemselected, which uses it up.
        // With subcategories A, B and C and C saved it becomes 2; a name no longer in the list
        // leaves it at 0.
        x->pendingSubcategory = 0;
        if (!subs.empty() && dictionary_getsym(d, gensym("subcategory"), &sub) == 0)
            for (size_t k = 0; k < subs.size(); ++k)
                if (subs[k] == sub)
                    x->pendingSubcategory = static_cast<long>(k);
        selectTab(x, i);
        return true;
    }
    return false;
}

void showDetails(PatcherBrowser *x, long row)
{
    if (!x->details)
        return;
    // Cleared first, so a negative row, or an owner that writes no text, leaves the details empty
    // instead of showing those of the row before.
    object_attr_setsym(x->details, gensym("text"), gensym(""));
    if (row < 0)
        return;
    t_dictionary *d = rowAt(x, row);
    char *text = nullptr;
    char mustfree = 0;
    if (auto make = zov::browser::ownerFunction<MakeDetailsFn>(x->owner, "makedetails"))
        make(x->owner, d, &text, &mustfree);
    if (text) {
        t_atom a;
        atom_setsym(&a, gensym(text));
        object_method_typed(x->details, gensym(zgetfn(x->details, gensym("prepend2")) ? "prepend2" : "set"), 1, &a,
                            nullptr);
    }
    // The symbol made above holds its own copy of the text, so the owner's buffer can go now.
    if (mustfree)
        sysmem_freeptr(text);
}

// The new dragger is the caller's: panel_itemdblclick frees it after the insertion, panel_getdrag
// hands it to whoever asked.
t_object *newDragger(PatcherBrowser *x, long row, t_symbol *kind, t_symbol *filename)
{
    auto *d = static_cast<BrowserDragger *>(object_alloc(g_draggerClass));
    if (!d)
        return nullptr;
    d->panel = &x->ob;
    d->row = row;
    d->dragrole = kind;
    d->filename = filename;
    return &d->ob;
}

/* ---- the panel's messages ---- */

t_object *panel_new()
{
    auto *x = static_cast<PatcherBrowser *>(object_alloc(g_panelClass));
    if (!x)
        return nullptr;
    x->searchText = gensym("");
    // -1 stands for nothing pending, because 0 is a real subcategory.
    x->pendingSubcategory = -1;
    x->views = {};
    // The listener and the application object are watched for notices handled in panel_notify:
    // "update" from the first, a change of "activewindow" from the second.
    if (t_object *listener = zovdb_getlistener()) {
        x->listener = listener;
        object_attach_byptr_register(x, listener, gensym("nobox"));
    }
    if (t_object *app = zov::symbol_bound_object(gensym("zov")))
        object_attach_byptr_register(x, app, gensym("nobox"));
    return &x->ob;
}

// Lets go of what lives in the patcher, whether someone else is freeing it or panel_free is about
// to. Detaching stops further notices from it, and clearing the box pointers keeps later messages
// from reaching boxes that went with it.
void forgetPatcher(PatcherBrowser *x)
{
    if (x->owner)
        object_method(x->owner, gensym("close"));
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->view = nullptr;
    x->label = x->resultsView = x->filterTabs = x->searchField = x->details = x->divider = nullptr;
    x->views = {};
    if (g_panelSeams.setCheck && x->category)
        g_panelSeams.setCheck(x->category, false);
}

// Ends the attachments, leaves the target map, releases the dictionaries and frees the patcher
// last. A target, patcher or listener that went first was set to null in panel_notify, and its
// steps are skipped.
void panel_free(PatcherBrowser *x)
{
    if (t_object *model = browsermodel_shared())
        object_detach_byptr(x, model);
    if (t_object *app = zov::symbol_bound_object(gensym("zov")))
        object_detach_byptr(x, app);
    if (x->listener)
        object_detach_byptr(x, x->listener);
    if (x->target) {
        object_detach_byptr(x, x->target);
        auto found = g_panels.find(x->target);
        if (found != g_panels.end() && found->second == x)
            g_panels.erase(found);
        if (g_panelSeams.released)
            g_panelSeams.released(x->target);
    }
    // Cleared only while the name still stands for this panel, since a newer panel may have bound
    // itself to it.
    if (controllerName()->s_thing == x)
        controllerName()->s_thing = nullptr;
    keepRetained(&x->results, nullptr);
    keepOwned(&x->query, nullptr);
    if (x->tabs)
        object_free(x->tabs);
    x->tabs = nullptr;
    sysmem_freeptr(x->savedSelection);
    // The pointer is copied because forgetPatcher clears x->patcher. Its detach also means that
    // freeing the patcher does not come back here as a "free" notice.
    if (t_object *patcher = x->patcher) {
        forgetPatcher(x);
        object_free(patcher);
    }
}

/* The file browser window takes over the search: the owner's own terms and the typed text. */
void handOff(PatcherBrowser *x)
{
    t_symbol *omni = x->owner ? object_attr_getsym(x->owner, gensym("omnistring")) : nullptr;
    const std::string text = std::string(omni ? omni->s_name : "") + " " + (x->searchText ? x->searchText->s_name : "");
    // Percent-encoding turns a byte into at most three, so three times the length plus one for the
    // terminator holds the longest result; the resize below drops the unused tail.
    std::string encoded(text.size() * 3 + 1, '\0');
    charset_urlencode(text.c_str(), encoded.data());
    encoded.resize(std::strlen(encoded.c_str()));
    t_atom a[2];
    atom_setsym(a, gensym(("#browse/" + encoded).c_str()));
    atom_setsym(a + 1, gensym("file"));
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, a);
}

/* Another window became active: the panel goes once the notice is over. */
void freePanelLater(PatcherBrowser *x) { object_free(x); }

// The panel's events meet here. Typed text and database changes lead to a new query, the model's
// results lead to a refresh of the list, and when an object the panel depends on is freed, either
// the pointer to it or the whole panel goes.
void panel_notify(PatcherBrowser *x, t_symbol *, t_symbol *msg, t_object *sender, void *data)
{
    if (msg == gensym("free")) {
        if (sender && sender == x->target) {
            // Cleared before object_free, so panel_free neither detaches from the dying view nor
            // calls the released seam for it.
            x->target = nullptr;
            g_panels.erase(sender);
            object_free(x);
        } else if (sender && sender == x->patcher) {
            forgetPatcher(x);
            // Cleared after forgetPatcher, which needs it to take the check mark off.
            x->category = nullptr;
        } else if (sender && sender == x->listener) {
            object_detach_byptr(x, x->listener);
            x->listener = nullptr;
        }
    } else if (msg == gensym("searchtext")) {
        // A notice without text counts as an empty search.
        x->searchText = data ? static_cast<t_symbol *>(data) : gensym("");
        saveSelectedTab(x);
        patcherbrowser_sendquery(&x->ob);
    } else if (msg == gensym("results")) {
        // The kept rows change before the refresh, because results_count and results_getitem read
        // them when the list asks again. Data that is not a dictionary leaves the panel without
        // rows.
        keepRetained(&x->results, isPanelDictionary(data) ? static_cast<t_dictionary *>(data) : nullptr);
        if (x->resultsView)
            object_method(x->resultsView, gensym("refresh"));
    } else if (msg == gensym("openquery")) {
        // After the notice that asked for it.
        defer_low(x, zov::asMethod(&handOff), nullptr, 0, nullptr);
    } else if (msg == gensym("update") && sender && sender == x->listener) {
        patcherbrowser_sendquery(&x->ob);
    } else if (msg == gensym("results_refreshed")) {
        // The selection saved by panel_switchview is applied now that the new list has its rows,
        // then dropped, so later refreshes do not bring it back.
        if (x->savedSelection && x->resultsView)
            object_attr_setvalueof(x->resultsView, gensym("selected"), x->savedCount, x->savedSelection);
        sysmem_freeptr(x->savedSelection);
        x->savedSelection = nullptr;
        x->savedCount = 0;
    } else if (msg == gensym("attr_modified") && data) {
        // data is the attribute that changed. The application's "activewindow" ends the panel,
        // whereas a view that turns invisible just loses its check mark and the panel stays.
        auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (name == gensym("activewindow") && sender == zov::symbol_bound_object(gensym("zov")))
            defer_low(x, zov::asMethod(&freePanelLater), nullptr, 0, nullptr);
        else if (name == gensym("visible") && sender == x->view && x->view &&
                 !object_attr_getlong(x->view, gensym("visible")) && g_panelSeams.setCheck && x->category)
            g_panelSeams.setCheck(x->category, false);
    }
}

void deleteBox(PatcherBrowser *x, t_object *box)
{
    if (box && x->patcher)
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(x->patcher), box);
}

/* The grid (the left half) or the list (the right): the chosen class for the owner, the switch
   lit, the selection kept for the first refresh of the lists made again for it. */
void panel_switchview(PatcherBrowser *x, t_object *screen)
{
    // Half 0 is the grid and 1 the list; a negative answer leaves everything as it is.
    const int half = viewSwitchHalf(x->views, screen);
    if (!x->owner || !x->patcher || half < 0)
        return;
    const bool list = half == 1;
    // Written to the owner before the lists are made again, since patcherbrowser_makelists reads
    // "results_classname" back to choose the box class.
    object_attr_setsym(x->owner, gensym("results_classname"), gensym(list ? "results" : "photogrid"));
    if (list)
        object_method(x->owner, gensym("close"));
    showViewChoice(x->views, half);
    if (x->resultsView) {
        long count = 0;
        t_atom *cells = nullptr;
        object_attr_getvalueof(x->resultsView, gensym("selected"), &count, &cells);
        // The cells were allocated by the read above. A selection that is not empty is kept as it
        // stands, replacing one still waiting; an empty one is freed at once.
        if (count > 0 && cells) {
            sysmem_freeptr(x->savedSelection);
            x->savedSelection = cells;
            x->savedCount = count;
        } else {
            sysmem_freeptr(cells);
        }
        // Detached before the box is deleted, so nothing it sends on its way out reaches the
        // panel.
        object_detach_byptr(x, x->resultsView);
    }
    deleteBox(x, x->resultsView);
    deleteBox(x, x->filterTabs);
    x->resultsView = x->filterTabs = nullptr;
    patcherbrowser_makelists(&x->ob);
    // The new boxes start with a placeholder rectangle. The panel's size has not changed, so the
    // one stored at the last layout places them.
    patcherbrowser_applylayout(&x->ob, patcherbrowser_boxes(&x->ob), x->width, x->height);
    patcherbrowser_sendquery(&x->ob);
}

void panel_clickinscreen(PatcherBrowser *x)
{
    // A click while the subcategory menu is open must not free the panel, because tab_submenupopup
    // goes on using x once the menu returns.
    if (!x->popupOpen)
        object_free(x);
}

void panel_detailsaction(PatcherBrowser *x, long argc, t_atom *argv)
{
    if (!x->owner || argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *message = atom_getsym(argv);
    if (message != gensym("help") && message != gensym("ref"))
        return;
    // The first atom names the message and the rest become its arguments: "ref" followed by one
    // name reaches the owner as "ref" with a single argument.
    object_method_typed(x->owner, message, argc - 1, argv + 1, nullptr);
}

void panel_rowheight(PatcherBrowser *, long *height)
{
    if (height)
        *height = 22;
}

void panel_count(PatcherBrowser *x, long *count)
{
    if (count)
        *count = rowsOf(x).first;
}

// Each out pointer may be null and is then skipped. A row that does not exist gives an empty text,
// an empty filename and no info, and the owner is not asked about it.
void panel_getitem(PatcherBrowser *x, long row, long, char **text, char **filename, char **info, char *mustfree)
{
    t_dictionary *d = rowAt(x, row);
    t_symbol *shown = rowSymbol(d, "displayname");
    if (text)
        *text = copyRowText(g_rowText, sizeof g_rowText, shown ? shown->s_name : "");
    if (filename) {
        t_symbol *name = rowSymbol(d, "filename");
        *filename = name ? name->s_name : g_emptyText;
    }
    if (info) {
        *info = nullptr;
        using InfoFn = long (*)(t_object *, long, t_dictionary *, char **);
        if (auto getinfo = zov::browser::ownerFunction<InfoFn>(x->owner, "getresultinfo"); getinfo && d)
            getinfo(x->owner, row, d, info);
    }
    // Zero because the text sits in g_rowText and the filename in a symbol or a static byte; the
    // list must free neither.
    if (mustfree)
        *mustfree = 0;
}

t_dictionary *panel_getnthresult(PatcherBrowser *x, long row) { return rowAt(x, row); }

void panel_itemcolors(PatcherBrowser *, long row, long selected, t_jrgba *background, t_jrgba *frame, t_jrgba *text)
{
    resultsRowColours("patcherbrowser", row, selected, background, frame, text);
}

// Answers both "results_itemselected" and "results_displayinfo"; a row of -1 clears the details.
void panel_itemselected(PatcherBrowser *x, long row) { showDetails(x, row); }

// Inserts the row into the target as if it had been dropped there. A row without a "kind" has
// nothing to insert. The dragger is needed just for the insertion and is freed here, also when no
// insert seam is set.
void panel_itemdblclick(PatcherBrowser *x, long row)
{
    t_dictionary *d = rowAt(x, row);
    t_symbol *kind = rowSymbol(d, "kind");
    if (!kind || !x->target)
        return;
    t_object *dragger = newDragger(x, row, kind, rowSymbol(d, "filename"));
    if (dragger && g_panelSeams.insert)
        g_panelSeams.insert(x->target, dragger);
    if (dragger)
        object_free(dragger);
}

void panel_getdrag(PatcherBrowser *x, long row, t_object **drag)
{
    if (!drag)
        return;
    t_dictionary *d = rowAt(x, row);
    t_symbol *kind = rowSymbol(d, "kind");
    *drag = kind ? newDragger(x, row, kind, rowSymbol(d, "filename")) : nullptr;
}

void panel_previewcomponent(PatcherBrowser *x, long, void **component)
{
    if (!component)
        return;
    *component = nullptr;
    if (auto preview = zov::browser::ownerFunction<PreviewFn>(x->owner, "createpreviewcomponent"))
        preview(x->owner, &x->ob, component);
}

void panel_rowfilename(PatcherBrowser *x, long row, char **text)
{
    if (!text)
        return;
    t_symbol *name = rowSymbol(rowAt(x, row), "filename");
    *text = name ? name->s_name : g_emptyText;
}

// Adds the row's metadata to the caller's dictionary. dictionary_copyunique passes over keys that
// are already there, so the caller's own entries win.
void panel_addmetadata(PatcherBrowser *x, long row, t_dictionary *into)
{
    t_object *metadata = nullptr;
    t_dictionary *d = rowAt(x, row);
    if (!d || !into || dictionary_getdictionary(d, gensym("metadata"), &metadata) != 0 || !isPanelDictionary(metadata))
        return;
    dictionary_copyunique(into, reinterpret_cast<t_dictionary *>(metadata));
}

void panel_contextmenu(PatcherBrowser *x, long row, long item)
{
    using MenuFn = long (*)(t_object *, t_object *, long, long);
    if (auto menu = zov::browser::ownerFunction<MenuFn>(x->owner, "contextmenu"))
        menu(x->owner, &x->ob, row, item);
}

void panel_getcontextmenu(PatcherBrowser *x, long row, long *count, t_symbol ***items)
{
    using GetMenuFn = long (*)(t_object *, t_object *, long, long *, t_symbol ***);
    if (auto menu = zov::browser::ownerFunction<GetMenuFn>(x->owner, "getcontextmenu"))
        menu(x->owner, &x->ob, row, count, items);
}

void tab_rowheight(PatcherBrowser *x, long *height)
{
    if (height)
        *height = x->owner ? static_cast<long>(object_attr_getlong(x->owner, gensym("rowheight"))) : 0;
}

void tab_count(PatcherBrowser *x, long *count)
{
    if (count)
        *count = tabsOf(x).first;
}

void tab_getitem(PatcherBrowser *x, long row, long selected, char **text, void *, void *, char *mustfree)
{
    t_dictionary *tab = tabAt(x, row);
    t_symbol *label = rowSymbol(tab, "label");
    const char *plain = label ? label->s_name : "";
    if (mustfree)
        *mustfree = 0;
    if (!text)
        return;
    const std::vector<t_symbol *> subs = subcategoriesOf(tab);
    // The selected tab shows its subcategory too: "Audio" with subcategories "All" and "Filters"
    // reads "Audio Filters" at subcategory 1 and plain "Audio" at 0. An index past the end of the
    // list falls back to the plain label.
    if (selected && x->subcategory > 0 && x->subcategory < static_cast<long>(subs.size())) {
        const std::string joined = std::string(plain) + " " + subs[static_cast<size_t>(x->subcategory)]->s_name;
        // Room for the 255 bytes a label is cut to and the terminator. It cannot be g_rowText,
        // because the list frees this text.
        char *made = sysmem_newptr(256);
        *text = copyRowText(made, 256, joined.c_str());
        if (mustfree)
            *mustfree = 1;
        return;
    }
    *text = copyRowText(g_rowText, sizeof g_rowText, plain);
}

void tab_itemcolors(PatcherBrowser *, long, long selected, t_jrgba *background, t_jrgba *frame, t_jrgba *text)
{
    if (text)
        jcolor_getcolor(gensym(selected ? "patcher_outlet" : "patcherbrowser_results_textcolor"), text, nullptr);
    if (background)
        jcolor_getcolor(gensym("browser_background"), background, nullptr);
    // Full transparency hides the frame, so its other channels can stay unset.
    if (frame)
        frame->alpha = 0;
}

// Reached from the list's own selection or directly from selectTab. A restored subcategory is used
// once and then reset, so a tab clicked later starts at subcategory 0.
void tab_itemselected(PatcherBrowser *x, long row)
{
    const long sub = x->pendingSubcategory >= 0 ? x->pendingSubcategory : 0;
    x->pendingSubcategory = -1;
    applyTab(x, row, sub);
}

// Answers a double click on a tab, which does nothing.
void tab_nothing(PatcherBrowser *, long) {}

void tab_submenucount(PatcherBrowser *x, long row, long *count)
{
    if (!count)
        return;
    *count = 0;
    using CountFn = long (*)(t_object *, long, long *);
    if (auto submenu = zov::browser::ownerFunction<CountFn>(x->owner, "submenucount"))
        submenu(x->owner, row, count);
}

void tab_submenupopup(PatcherBrowser *x, long row, t_rect *below)
{
    const std::vector<t_symbol *> subs = subcategoriesOf(tabAt(x, row));
    if (subs.empty() || !g_panelSeams.popup)
        return;
    // Tells panel_clickinscreen that the menu is open for as long as the popup call waits for a
    // choice.
    x->popupOpen = 1;
    const long chosen = g_panelSeams.popup(subs, below ? *below : t_rect{});
    x->popupOpen = 0;
    // The menu numbers its items from 1 and gives 0 when nothing is chosen, so its third item
    // becomes subcategory 2.
    if (chosen >= 1)
        applyTab(x, row, chosen - 1);
}

// Narrows the view to a width of 1 without freeing anything; the panel goes in panel_mouseup.
// shrunk is set even when there is no view to narrow, and a second call does nothing.
void panel_shrink(PatcherBrowser *x)
{
    if (x->shrunk)
        return;
    x->shrunk = 1;
    double r[4];
    if (x->view && object_attr_getdouble_array(x->view, gensym("rect"), 4, r) == 4) {
        r[2] = 1;
        object_attr_setdouble_array(x->view, gensym("rect"), 4, r);
    }
}

void panel_mouseup(PatcherBrowser *x)
{
    if (x->shrunk)
        object_free(x);
}

/* ---- the dragger ---- */

void dragger_getname(BrowserDragger *d, t_symbol **name)
{
    if (!name)
        return;
    *name = d->filename;
    auto *x = reinterpret_cast<PatcherBrowser *>(d->panel);
    using NameFn = long (*)(t_object *, t_object *, long, t_symbol *, t_symbol **);
    // The dragger does not keep its panel alive, so the pointer is looked up among the live
    // objects before x->owner is read. If the panel is gone, the filename set above remains the
    // answer.
    if (x && zov::live_object_contains(d->panel))
        if (auto getname = zov::browser::ownerFunction<NameFn>(x->owner, "getname"))
            getname(x->owner, d->panel, d->row, d->filename, name);
}

} // namespace

// With a tab list the query follows from selecting a tab: the saved one if it can be restored,
// else the first. Without a list the owner is asked for the dictionary of tab 0 and subcategory 0,
// and the query is sent from here without being saved.
void patcherbrowser_initquery(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    if (x->filterTabs) {
        if (!restoreTab(x))
            selectTab(x, 0);
        return;
    }
    t_dictionary *extra = nullptr;
    if (auto ouc = zov::browser::ownerFunction<OucDictionaryFn>(x->owner, "ouc_dictionary"))
        ouc(x->owner, 0, 0, &extra);
    keepOwned(&x->query, extra);
    patcherbrowser_sendquery(panel);
}

// Fetches the owner's tabs again and refreshes the list over them. Without a tab list only the
// tabs are fetched, as when patcherbrowser_new calls this before the lists are made.
void patcherbrowser_updatefiltertabs(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    long selected = 0;
    if (x->filterTabs) {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(x->filterTabs, gensym("selected"), &ac, &av) == 0 && ac > 0)
            selected = static_cast<long>(atom_getlong(av));
        sysmem_freeptr(av);
    }
    if (x->tabs)
        object_free(x->tabs);
    // Cleared as well as freed, so an owner without "filtertab" leaves the panel with no tabs
    // instead of a freed pointer.
    x->tabs = nullptr;
    if (auto filtertab = zov::browser::ownerFunction<FilterTabFn>(x->owner, "filtertab"))
        filtertab(x->owner, &x->tabs);
    // With tab 5 selected and 3 tabs left, kept is 0 and the list is moved there; with tab 2
    // selected it stays 2 and the list is left alone.
    const long kept = selected >= 0 && selected < tabsOf(x).first ? selected : 0;
    if (x->filterTabs) {
        object_method(x->filterTabs, gensym("refresh"));
        // The list keeps its selection over a refresh; only one past the new tabs moves.
        if (kept != selected)
            setSelected(x->filterTabs, kept);
    }
}

// Copies the parts in and attaches the panel to the objects it wants notices from, so the patcher,
// view and search field must be made before the call. The two lists may still be null, since
// patcherbrowser_makelists fills them in and attaches the results view itself. On null the parts
// remain the caller's.
t_object *patcherbrowser_new(const PanelParts &parts)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(object_new(gensym("nobox"), gensym("patcherbrowser")));
    if (!x)
        return nullptr;
    x->patcher = parts.patcher;
    x->view = parts.view;
    x->target = parts.target;
    x->label = parts.label;
    x->resultsView = parts.resultsView;
    x->filterTabs = parts.filterTabs;
    x->searchField = parts.searchField;
    x->details = parts.details;
    x->divider = parts.divider;
    x->category = parts.category;
    x->classnamespace = parts.classnamespace;
    x->owner = parts.owner;
    if (x->patcher)
        object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    if (x->view)
        object_attach_byptr_register(x, x->view, gensym("nobox"));
    if (x->searchField)
        object_attach_byptr_register(x, x->searchField, gensym("box"));
    if (x->resultsView)
        object_attach_byptr_register(x, x->resultsView, gensym("box"));
    if (x->target) {
        object_attach_byptr_register(x, x->target, gensym("nobox"));
        g_panels[x->target] = x;
    }
    if (t_object *model = browsermodel_shared())
        object_attach_byptr(x, model);
    controllerName()->s_thing = x;
    patcherbrowser_updatefiltertabs(&x->ob);
    return &x->ob;
}

void patcherbrowser_makelists(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    if (!x->owner || !x->patcher)
        return;
    // The boxes below name their controller by this symbol, so it has to stand for this panel
    // while they are made; another panel may have taken it since patcherbrowser_new.
    controllerName()->s_thing = x;
    t_symbol *classname = object_attr_getsym(x->owner, gensym("results_classname"));
    // An owner that names no class gets the plain list.
    if (!classname || !*classname->s_name)
        classname = gensym("results");
    t_symbol *kind = object_attr_getsym(x->owner, gensym("kind"));
    x->resultsView = newobject_sprintf(
        x->patcher, "@zovclass %s @controllername __patcherbrowser__ @fontsize 11 @patching_rect 10 10 10 10 "
                    "@multiselect %ld",
        classname->s_name, static_cast<long>(object_attr_getlong(x->owner, gensym("multiselect"))));
    if (x->resultsView && kind && *kind->s_name)
        object_attr_setsym(x->resultsView, gensym("kind"), kind);
    // Runs after "kind" is set, so what the owner changes here stands.
    if (x->resultsView && zgetfn(x->owner, gensym("results_customize")))
        object_method(x->owner, gensym("results_customize"), x->resultsView);
    if (x->resultsView)
        object_attach_byptr_register(x, x->resultsView, gensym("box"));
    x->filterTabs = nullptr;
    // The tab list is a second "results" box whose prefix directs its requests to the "filtertab_"
    // methods instead of the "results_" ones. It is made only beside a plain list, and not for an
    // owner that has its own "filtertab_layout".
    if (classname == gensym("results") && !zgetfn(x->owner, gensym("filtertab_layout")))
        x->filterTabs = newobject_sprintf(x->patcher, "@zovclass results @controllername __patcherbrowser__ "
                                                      "@fontsize 11 @patching_rect 10 10 10 10 @prefix filtertab");
}

void patcherbrowser_setviewswitch(t_object *panel, const ViewSwitch &views)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    x->views = views;
    // Moves the default top of the lists from 31 to 55, so the switch has to be set before the
    // layout is worked out.
    x->tallHeader = 1;
    t_symbol *classname = x->owner ? object_attr_getsym(x->owner, gensym("results_classname")) : nullptr;
    showViewChoice(x->views, classname == gensym("photogrid") ? 0 : 1);
}

const ViewSwitch *patcherbrowser_viewswitch(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    // A null first screen means no switch was set, and the caller then has nothing to place.
    return x && x->views.screen[0] ? &x->views : nullptr;
}

PanelBoxes patcherbrowser_boxes(t_object *panel)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    return {x->label, x->searchField, x->filterTabs, x->resultsView, x->details, x->divider};
}

// Works out the rectangles from the size, the header and the owner's "detailsheight" without
// moving a box; patcherbrowser_applylayout does the moving. The size is stored so that
// panel_switchview can lay out again.
PanelLayout patcherbrowser_layout(t_object *panel, double width, double height)
{
    auto *x = reinterpret_cast<PatcherBrowser *>(panel);
    x->width = width;
    x->height = height;
    PanelLayout l;
    const double d = x->owner ? static_cast<double>(object_attr_getlong(x->owner, gensym("detailsheight"))) : 0;
    double y = x->tallHeader ? 55 : 31;
    using LayoutFn = long (*)(t_object *, t_object *, t_object *, t_object *, t_rect *);
    // An owner with options gets a strip below the header and may change its rectangle. The lists
    // then start 29 below the strip's top, at 59 when r.y stays 30.
    if (auto option = zov::browser::ownerFunction<LayoutFn>(x->owner, "option_layout")) {
        t_rect r{0, x->tallHeader ? 54.0 : 30.0, 240, 28};
        option(x->owner, panel, x->patcher, x->view, &r);
        y = r.y + 29;
    }
    l.label = {5, 3, 70, 20};
    l.search = {94, 3, width - 97, 22};
    // The details take their height plus a gap of 10, or nothing when d is 0. With height 400, y
    // 31 and d 60 the list is 299 high and ends at 330, the divider sits at 339 and the details
    // start at 340.
    const double list = height - (d + (d != 0 ? 10 : 0)) - y;
    const bool plainList = !x->resultsView || object_classname(x->resultsView) == gensym("results");
    l.tabs = {5, y, 115, list};
    l.hasTabs = x->filterTabs != nullptr;
    if (!l.hasTabs)
        if (auto tabsLayout = zov::browser::ownerFunction<LayoutFn>(x->owner, "filtertab_layout")) {
            // The owner gets a copy of the tab column to lay out its own controls by; changes to
            // it do not reach l.tabs.
            t_rect r = l.tabs;
            tabsLayout(x->owner, panel, x->patcher, x->view, &r);
        }
    // A plain list leaves the left 120 to the tabs, even when the panel has no tab list, so at
    // width 240 it is 120 wide. Another class, such as the grid, takes the full width.
    l.results = plainList ? t_rect{120, y, width - 120, list} : t_rect{0, y, width, list};
    if (d != 0) {
        l.details = {5, height - d, width - 10, d};
        l.divider = {5, height - d - 1, width - 10, 1};
    } else {
        // Parked off the canvas, where the boxes still exist but cannot be seen.
        l.details = {-100, -100, 10, 10};
        l.divider = {-100, -100, 1, 1};
    }
    return l;
}

// A panel entered for the target counts whether or not its view is showing.
t_object *patcherbrowser_visiblefortarget(t_object *view)
{
    auto found = g_panels.find(view);
    return found == g_panels.end() ? nullptr : &found->second->ob;
}

t_symbol *patcherbrowser_category(t_object *panel)
{
    return panel ? reinterpret_cast<PatcherBrowser *>(panel)->category : nullptr;
}

// The seams are shared by all panels and are tested before each use, so one left empty just drops
// its effect.
void patcherbrowser_setseams(const PanelSeams &seams) { g_panelSeams = seams; }

const PanelSeams &patcherbrowser_seams() { return g_panelSeams; }

void patcherbrowser_initclass()
{
    // Keeps a repeated call from registering the classes again.
    if (g_panelClass)
        return;
    t_class *c = class_new("patcherbrowser", zov::asMethod(&panel_new), zov::asMethod(&panel_free),
                           sizeof(PatcherBrowser), nullptr, 0);
    const struct {
        const char *name;
        method m;
    } raw[] = {
        {"notify", zov::asMethod(&panel_notify)},
        {"detailsaction", zov::asMethod(&panel_detailsaction)},
        {"results_getrowheight", zov::asMethod(&panel_rowheight)},
        {"results_count", zov::asMethod(&panel_count)},
        {"results_getitem", zov::asMethod(&panel_getitem)},
        {"getnthresult", zov::asMethod(&panel_getnthresult)},
        {"results_itemcolors", zov::asMethod(&panel_itemcolors)},
        {"results_itemselected", zov::asMethod(&panel_itemselected)},
        {"results_displayinfo", zov::asMethod(&panel_itemselected)},
        {"results_itemdblclick", zov::asMethod(&panel_itemdblclick)},
        {"results_getdrag", zov::asMethod(&panel_getdrag)},
        {"results_previewcomponent", zov::asMethod(&panel_previewcomponent)},
        {"results_rowfilename", zov::asMethod(&panel_rowfilename)},
        {"results_addmetadata", zov::asMethod(&panel_addmetadata)},
        {"results_contextmenu", zov::asMethod(&panel_contextmenu)},
        {"results_getcontextmenu", zov::asMethod(&panel_getcontextmenu)},
        {"filtertab_getrowheight", zov::asMethod(&tab_rowheight)},
        {"filtertab_count", zov::asMethod(&tab_count)},
        {"filtertab_getitem", zov::asMethod(&tab_getitem)},
        {"filtertab_itemcolors", zov::asMethod(&tab_itemcolors)},
        {"filtertab_itemselected", zov::asMethod(&tab_itemselected)},
        {"filtertab_itemdblclick", zov::asMethod(&tab_nothing)},
        {"filtertab_itemsubmenucount", zov::asMethod(&tab_submenucount)},
        {"filtertab_itemsubmenupopup", zov::asMethod(&tab_submenupopup)},
        {"clickinscreen", zov::asMethod(&panel_clickinscreen)},
        {"clickscreen_mousedown", zov::asMethod(&panel_switchview)},
        {"initquery", zov::asMethod(&patcherbrowser_initquery)},
        {"sendquery", zov::asMethod(&patcherbrowser_sendquery)},
        {"updatefiltertabs", zov::asMethod(&patcherbrowser_updatefiltertabs)},
        {"shrink", zov::asMethod(&panel_shrink)},
        {"mouseup", zov::asMethod(&panel_mouseup)},
    };
    // ATOM_NOTCALLABLE marks methods that take raw C arguments instead of atoms. The signature is
    // lost in the cast, so a changed parameter list has to be changed at the callers by hand too.
    for (const auto &m : raw)
        class_addmethod(c, m.m, m.name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_panelClass = c;

    // No constructor or free function is given: newDragger fills the fields, and a dragger owns
    // none of what they point to.
    t_class *d = class_new("browserdragger", nullptr, nullptr, sizeof(BrowserDragger), nullptr, 0);
    class_addmethod(d, zov::asMethod(&dragger_getname), "getname", ATOM_NOTCALLABLE, 0);
    // Makes the row's kind readable by attribute name to whoever receives the drag.
    class_addattr(d, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(BrowserDragger, dragrole)));
    class_register(gensym("nobox"), d);
    g_draggerClass = d;
}

} // namespace zov::browserui
