/* "objectsearch", the smallest results controller: three placeholder rows whose text follows
   the search text its container's search field sends. Nothing in the program makes one yet;
   whatever does fills its container, view, target and results list and enters it in the
   table under its target. */
#include "browserui/panel/panelclasses.h"

#include <cstdio>
#include <unordered_map>

#include "browserui/panel/resultsrows.h"
#include "kernel/symbols.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::browserui {

namespace {

// Answers a results list's questions about its rows from a fixed set of names and the current
// search text. objectsearch_place ties a search to its container, target and list; from then on a
// "searchtext" notification stores the new text and tells the list to refresh, and
// objectsearch_getitem builds each row's text when asked. The table lets objectsearch_fortarget
// find a search by its target, and objectsearch_free takes the entry out again. The text buffers
// are shared by all the searches, so a caller has to use or copy a row's text before asking for
// another.
struct ObjectSearch {
    t_object ob;
    t_object *container;
    t_object *view;
    t_object *target;
    t_object *results;
    t_symbol *searchtext;
};

t_class *g_objectSearchClass = nullptr;
std::unordered_map<t_object *, ObjectSearch *> g_objectSearches; // by target; main thread only

/* The row texts of every object search; a row's text is valid until the next row is asked. */
char g_objectSearchText[256];
// Each string has room for its terminator alone; detail, info and file name get one each because
// they are handed out as writable pointers.
char g_objectSearchEmpty[3][1];

t_object *objectsearch_new()
{
    auto *x = static_cast<ObjectSearch *>(object_alloc(g_objectSearchClass));
    // objectsearch_getitem reads searchtext without a null test, so it has to be a symbol from the
    // start.
    if (x)
        x->searchtext = gensym("");
    return &x->ob;
}

void objectsearch_free(ObjectSearch *x)
{
    if (x->target) {
        auto found = g_objectSearches.find(x->target);
        // A later search placed on the same target has replaced this entry; comparing with x keeps
        // that newer one in the table.
        if (found != g_objectSearches.end() && found->second == x)
            g_objectSearches.erase(found);
    }
    if (x->container) {
        // The search frees its container. It detaches and clears the field first, so that the
        // container's own "free" notification does not come back to an object that is going away.
        object_detach_byptr(x, x->container);
        t_object *container = x->container;
        x->container = nullptr;
        object_free(container);
    }
}

void objectsearch_notify(ObjectSearch *x, t_symbol *, t_symbol *message, t_object *sender, void *data)
{
    // The container was freed by someone else: forgetting it here keeps objectsearch_free from
    // freeing it a second time. The view is dropped along with it.
    if (message == gensym("free") && sender && sender == x->container) {
        object_detach_byptr(x, x->container);
        x->container = nullptr;
        x->view = nullptr;
    } else if (message == gensym("searchtext")) {
        // Null data stands for an empty search, which keeps searchtext non-null.
        x->searchtext = data ? static_cast<t_symbol *>(data) : gensym("");
        if (x->results)
            object_method(x->results, gensym("refresh"));
    }
}

void objectsearch_getrowheight(ObjectSearch *, long *height)
{
    if (height)
        *height = 22;
}

void objectsearch_count(ObjectSearch *, long *count)
{
    if (count)
        *count = 3;
}

// With the search text "osc", row 1 reads "dewey_osc"; a row outside 0 to 2 reads "quack_osc".
// Each output pointer may be null, and the last argument is left untouched.
void objectsearch_getitem(ObjectSearch *x, long row, long, char **text, char **detail, char **info, char *)
{
    static const char *const names[] = {"huey", "dewey", "louie"};
    const char *name = row >= 0 && row < 3 ? names[row] : "quack";
    if (text) {
        char joined[600];
        // snprintf cuts a long search text to fit joined and always terminates it; copyRowText is
        // then given the size of the smaller shared buffer.
        std::snprintf(joined, sizeof joined, "%s_%s", name, x->searchtext->s_name);
        *text = copyRowText(g_objectSearchText, sizeof g_objectSearchText, joined);
    }
    if (detail)
        *detail = g_objectSearchEmpty[0];
    if (info)
        *info = g_objectSearchEmpty[1];
}

void objectsearch_itemcolors(ObjectSearch *, long row, long selected, t_jrgba *background, t_jrgba *frame,
                             t_jrgba *text)
{
    resultsRowColours("objectsearch", row, selected, background, frame, text);
}

void objectsearch_nothing(ObjectSearch *, long) {}

// Serves both the drag and the preview message: null tells the caller that the row has neither.
void objectsearch_noobject(ObjectSearch *, long, void **answer)
{
    if (answer)
        *answer = nullptr;
}

void objectsearch_rowfilename(ObjectSearch *, long, char **text)
{
    if (text)
        *text = g_objectSearchEmpty[2];
}

} // namespace

void objectsearch_initclass()
{
    if (g_objectSearchClass)
        return;
    t_class *c = class_new("objectsearch", zov::asMethod(&objectsearch_new), zov::asMethod(&objectsearch_free),
                           sizeof(ObjectSearch), nullptr, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_getrowheight), "results_getrowheight", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_count), "results_count", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_getitem), "results_getitem", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_itemcolors), "results_itemcolors", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_nothing), "results_itemselected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_nothing), "results_itemdblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_noobject), "results_getdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_noobject), "results_previewcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectsearch_rowfilename), "results_rowfilename", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_objectSearchClass = c;
}

void objectsearch_place(t_object *search, t_object *container, t_object *view, t_object *target, t_object *results)
{
    auto *x = reinterpret_cast<ObjectSearch *>(search);
    x->container = container;
    x->view = view;
    x->target = target;
    x->results = results;
    // Attaching is what brings the container's notifications, "free" among them, to
    // objectsearch_notify.
    if (container)
        object_attach_byptr_register(x, container, gensym("nobox"));
    // One search per target: placing another on the same target replaces the entry.
    if (target)
        g_objectSearches[target] = x;
}

t_object *objectsearch_fortarget(t_object *target)
{
    // find is used because indexing the map would add a null entry for each unknown target.
    auto found = g_objectSearches.find(target);
    return found == g_objectSearches.end() ? nullptr : &found->second->ob;
}

} // namespace zov::browserui
