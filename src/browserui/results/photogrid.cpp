/* "photogrid": the box, its controller and supplier messages, the loading step and the cell
   cache. Every result gets a cell, so a cell's position is its result's index: a result whose
   record, entries or path fail shows a placeholder with its title. */
#include "browserui/results/photogrid.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "browserui/boxes/boxkit.h"
#include "browserui/results/photogrid2.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dragobject.h"
#include "zov/attributes.h"
#include "zov/jdrag.h"
#include "zov/mainqueue.h"
#include "zov/pathnames.h"
#include "zov/registration.h"
#include "zov/searchpath.h"

namespace zov::browserui {

namespace {

// One cache entry, which owns its cell. A grid's content only borrows the pointer, so an entry may
// be erased only while its cell has no parent component; trimPhotoCache and clearPhotoCache both
// test that.
struct CachedPhoto {
    std::unique_ptr<Photo2Component> cell;
};

/* The cells of every refresh by full path; s_photogrid2_images. */
std::map<std::string, CachedPhoto> &s_photogrid2_images()
{
    // The map is allocated once and never deleted, so no cell is destroyed by static destruction
    // at exit.
    static auto *cache = new std::map<std::string, CachedPhoto>;
    return *cache;
}

// A running count rather than a time: each request for a cached cell takes the next number, so no
// two requests tie and the lowest number marks the cell longest unrequested.
unsigned long long g_shownClock = 0;

} // namespace

// Looks the cell up by full path and makes it at the first request. It starts without a content
// and with index 0, because it belongs to the cache and can move between refreshes. File name,
// path id and play button count only when the cell is made; later requests get the existing cell
// as it is. The cache keeps ownership, so callers must not delete the result.
Photo2Component *cachedPhoto(const juce::String &fullPath, const juce::String &fileName, short pathId,
                             bool withPlayButton)
{
    CachedPhoto &entry = s_photogrid2_images()[fullPath.toStdString()];
    if (!entry.cell)
        entry.cell = std::make_unique<Photo2Component>(nullptr, 0, fileName, pathId, withPlayButton);
    entry.cell->lastShown = ++g_shownClock;
    return entry.cell.get();
}

// Added up afresh at each call by walking the whole cache, so no running total has to follow the
// thumbnails as their sizes change.
std::size_t photoCacheBytes()
{
    std::size_t bytes = 0;
    for (const auto &[path, entry] : s_photogrid2_images())
        bytes += entry.cell->thumbnailBytes();
    return bytes;
}

std::size_t photoCacheCells() { return s_photogrid2_images().size(); }

// Drops the cells longest unrequested until the thumbnails fit the limit. Cells that have a parent
// are never dropped, so the total can stay above it. With a limit of 100 and unshown cells of 60
// (older) and 50 beside a shown one of 40, the total of 150 falls to 90 after the first erase, and
// the cell of 50 stays.
void trimPhotoCache(std::size_t limit)
{
    auto &cache = s_photogrid2_images();
    std::size_t bytes = photoCacheBytes();
    if (bytes <= limit)
        return;
    // Iterators are collected because a map cannot be sorted by another key. Erasing one map
    // element leaves the iterators to the others valid, so the loop below can go on using them.
    std::vector<std::map<std::string, CachedPhoto>::iterator> unshown;
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (!it->second.cell->getParentComponent())
            unshown.push_back(it);
    std::sort(unshown.begin(), unshown.end(),
              [](const auto &a, const auto &b) { return a->second.cell->lastShown < b->second.cell->lastShown; });
    for (auto it : unshown) {
        if (bytes <= limit)
            break;
        // The size is subtracted before the erase, which destroys the cell it is read from.
        bytes -= it->second.cell->thumbnailBytes();
        cache.erase(it);
    }
}

void clearPhotoCache()
{
    auto &cache = s_photogrid2_images();
    // erase answers the next iterator, so the loop advances by exactly one entry whether the cell
    // is kept or dropped.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.cell->getParentComponent() ? std::next(it) : cache.erase(it);
}

// Null for a null grid, before the holder is allocated, while no view shows the grid, and after
// the component was deleted elsewhere, since the SafePointer clears itself. Callers test the
// result each time instead of keeping it.
PhotoGrid2Component *photogridComponent(t_photogrid *x) { return x && x->component ? x->component->getComponent() : nullptr; }

} // namespace zov::browserui

namespace {

using zov::browserui::Photo2Component;
using zov::browserui::PhotoGrid2Component;
using zov::browserui::PhotoGrid2ContentComponent;
using zov::browserui::photogridComponent;

t_class *g_photogrid = nullptr;

PhotoGrid2ContentComponent *contentOf(t_photogrid *x)
{
    PhotoGrid2Component *c = photogridComponent(x);
    return c ? &c->getContent() : nullptr;
}

/* The view's cells are removed; the cells of "additem" go with them. */
void clearView(t_photogrid *x)
{
    if (PhotoGrid2ContentComponent *content = contentOf(x))
        content->clear();
    // The content lets go of its cells before the grid destroys those it owns, as the content
    // holds plain pointers to them. Trimming comes last, when the cached cells just removed count
    // as unshown.
    x->added->clear();
    zov::browserui::trimPhotoCache();
}


// Calls resized() directly to lay the cells out again after one was added, although the
// component's own size did not change.
void relayout(t_photogrid *x)
{
    if (PhotoGrid2Component *c = photogridComponent(x))
        c->resized();
}

void photogrid_load(t_photogrid *x);

// Everything an attribute setter may read has to be set before the dictionary is processed: the
// supplier setter compares with the old supplier, and the colour setter looks for the component.
// Values in the dictionary then replace the defaults given here.
void *photogrid_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_photogrid *>(zov::toolkitboxes::newWidgetBox(g_photogrid, argc, argv, &d));
    if (!x)
        return nullptr;
    x->component = new juce::Component::SafePointer<PhotoGrid2Component>;
    x->added = new std::vector<std::unique_ptr<Photo2Component>>;
    x->view = nullptr;
    x->controller = nullptr;
    x->controllername = nullptr;
    x->count = 0;
    x->next = 0;
    std::fill(std::begin(x->bgcolor), std::end(x->bgcolor), 0.0);
    std::fill(std::begin(x->imagebgcolor), std::end(x->imagebgcolor), 0.0);
    x->kind = gensym("");
    x->itemsize = 80;
    x->centeringmode = 1;
    x->scalingmode = 0;
    x->playpreview = 0;
    x->readpending = 0;
    x->multiselect = 1;
    x->imagesupplier = nullptr;
    attr_dictionary_process(x, d);
    // The controller is found through the object bound to the name, and only here. Setting
    // "controllername" later changes the symbol but not the controller. Attaching lets
    // photogrid_notify hear when the controller is freed.
    if (x->controllername && x->controllername->s_thing) {
        x->controller = static_cast<t_object *>(x->controllername->s_thing);
        object_attach_byptr_register(x, x->controller, gensym("nobox"));
    }
    jbox_ready(&x->box);
    x->loader = qelem_new(x, zov::asMethod(&photogrid_load));
    return x;
}

// The teardown order matters: the loader is stopped first so that no step runs on a half-freed
// grid, then the content forgets the box, then the cells go, then the attachments, and the box
// itself last.
void photogrid_free(t_photogrid *x)
{
    if (x->loader) {
        qelem_unset(x->loader);
        qelem_free(x->loader);
    }
    // The component can outlive the box, since deleting x->component below frees only the
    // SafePointer and not what it points to. The content must therefore drop its pointer to the
    // box now.
    if (PhotoGrid2Component *c = photogridComponent(x))
        c->getContent().forgetBox();
    clearView(x);
    zov::toolkitboxes::detachFromView(&x->box.b_ob, &x->view, x->view);
    if (x->controller)
        object_detach_byptr(x, x->controller);
    if (x->imagesupplier) {
        /* A supplier keeps the grid whose preview it plays, to ask it to repaint each frame:
           it hears that no grid plays now. */
        if (x->playpreview)
            object_method(x->imagesupplier, gensym("playpreview"), static_cast<t_object *>(nullptr), -1L,
                          const_cast<char *>(""), 0L, 0L);
        object_detach_byptr(x, x->imagesupplier);
    }
    delete x->added;
    delete x->component;
    jbox_free(&x->box);
}

// Pointers to a freed controller or supplier are cleared here, so later calls skip them and
// photogrid_free does not detach from an object that is gone. Every message is still passed on to
// the box's own handler.
t_zov_err photogrid_notify(t_photogrid *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (sender && sender == x->controller && msg == gensym("free")) {
        // Without a controller there are no more results to fetch, so a load under way is
        // cancelled.
        qelem_unset(x->loader);
        x->controller = nullptr;
    }
    if (sender && sender == x->imagesupplier && msg == gensym("free"))
        x->imagesupplier = nullptr;
    zov::toolkitboxes::forgetFreedView(&x->view, sender, msg);
    return jbox_notify(&x->box, s, msg, sender, data);
}

void photogrid_vis(t_photogrid *x, t_object *view) { zov::toolkitboxes::attachToView(&x->box.b_ob, &x->view, view); }
void photogrid_invis(t_photogrid *x, t_object *view) { zov::toolkitboxes::detachFromView(&x->box.b_ob, &x->view, view); }

// Makes the component for a view and hands it over. The grid keeps only a SafePointer to it, so
// the view side decides how long it lives.
void photogrid_newpatcherview(t_photogrid *x, t_object *view)
{
    auto *c = new PhotoGrid2Component(x, view);
    c->setVisible(true);
    c->getContent().setMultipleSelection(x->multiselect != 0);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // No parent means the view did not take the component, so nobody else would delete it.
    // x->component is left as it was.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    *x->component = c;
}

// The content is emptied before the grid's own cells are destroyed, as in clearView, but the cache
// is not trimmed. The component is only forgotten here, not deleted.
void photogrid_freepatcherview(t_photogrid *x, t_object *)
{
    if (PhotoGrid2Component *c = photogridComponent(x))
        c->getContent().clear();
    x->added->clear();
    *x->component = nullptr;
}

// Adds one result per run and queues itself again, so a long result list does not hold up the main
// queue. For three results it runs four times: indexes 0, 1 and 2, then a last run that only
// announces "results_refreshed". If the view or controller has gone it stops without queueing
// another run or announcing anything.
void photogrid_load(t_photogrid *x)
{
    PhotoGrid2ContentComponent *content = contentOf(x);
    if (!content || !x->controller)
        return;
    if (x->next >= x->count) {
        object_notify(x, gensym("results_refreshed"), nullptr);
        return;
    }
    // The index advances before anything can fail, so a bad result cannot be tried again without
    // end.
    const long index = x->next++;
    t_dictionary *d = reinterpret_cast<t_dictionary *>(object_method(x->controller, gensym("getnthresult"), index));
    t_symbol *file = nullptr, *folder = nullptr;
    t_object *metadata = nullptr;
    Photo2Component *cell = nullptr;
    // Each test guards the next: the folder is read from the metadata only once the record, the
    // file name and the metadata dictionary have been found.
    if (d && dictionary_getsym(d, gensym("filename"), &file) == ZOV_ERR_NONE && file &&
        dictionary_getdictionary(d, gensym("metadata"), &metadata) == ZOV_ERR_NONE && metadata &&
        dictionary_getsym(reinterpret_cast<t_dictionary *>(metadata), gensym("path"), &folder) == ZOV_ERR_NONE &&
        folder) {
        char full[MAX_PATH_CHARS];
        char name[MAX_PATH_CHARS];
        short path = 0;
        const int n = std::snprintf(full, sizeof full, "%s/%s", folder->s_name, file->s_name);
        // snprintf returns the length it wanted to write, so a value of at least the buffer size
        // means the path was cut short. Such a path is not looked up, and the result gets a
        // placeholder.
        if (n > 0 && n < static_cast<int>(sizeof full) && path_frompathname(full, &path, name) == 0)
            cell = zov::browserui::cachedPhoto(juce::String::fromUTF8(full), juce::String::fromUTF8(name), path,
                                               x->playpreview != 0);
    }
    if (!cell) {
        /* A placeholder (no file: the title alone), freed with the view's next clearing. */
        x->added->push_back(std::make_unique<Photo2Component>(content, index, juce::String(), 0, false));
        cell = x->added->back().get();
    }
    // The content receives a plain pointer in both cases; ownership stays with the cache or with
    // x->added.
    content->addExistingItem(cell);
    relayout(x);
    qelem_set(x->loader);
}

// Starts the list over. Resetting next makes a load already under way begin again at result 0 of
// the new list. Nothing happens without both a view and a controller.
void photogrid_refresh(t_photogrid *x)
{
    PhotoGrid2Component *c = photogridComponent(x);
    if (!c || !x->controller)
        return;
    clearView(x);
    c->setViewPosition(0, 0);
    // The count starts at 0, so a controller that does not fill it in gives an empty list, and a
    // negative answer is raised to 0. An empty list still queues one run, which announces
    // "results_refreshed".
    long count = 0;
    object_method(x->controller, gensym("results_count"), &count);
    x->count = std::max(0L, count);
    x->next = 0;
    qelem_set(x->loader);
    // The old cells are gone, so the controller is told of index -1, which no result has.
    object_method(x->controller, gensym("results_itemselected"), -1L);
}

// Adds one file by name, without a controller. A null name, a missing view, a name too long for
// the buffer or a file that is not found leaves the grid unchanged.
void photogrid_additem(t_photogrid *x, t_symbol *s)
{
    PhotoGrid2ContentComponent *content = contentOf(x);
    if (!s || !content)
        return;
    // The lookup takes a writable buffer, so it works on a copy and never on the symbol's own
    // text.
    char name[MAX_PATH_CHARS];
    if (std::snprintf(name, sizeof name, "%s", s->s_name) >= static_cast<int>(sizeof name))
        return;
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    // The new cell's index is the present number of cells, which is the position it is about to
    // take.
    auto cell = std::make_unique<Photo2Component>(content, content->getNumCells(), juce::String::fromUTF8(name), path,
                                                  x->playpreview != 0);
    // The pointer is handed over before the move, since cell.get() would be null afterwards. The
    // move changes only the owner, not the cell's address, so the content's pointer stays good.
    content->addExistingItem(cell.get());
    x->added->push_back(std::move(cell));
    relayout(x);
}

// A grid with a controller refuses drops: its cells stand for the controller's results, and a
// dropped file would have no result behind its index.
long photogrid_acceptsdrag(t_photogrid *x, t_object *, t_object *) { return x->controller ? 0 : 1; }

long photogrid_dragdrop(t_photogrid *x, t_object *drag, t_object *)
{
    if (!drag)
        return 0;
    const char *item = jdrag_getitemstring(drag, 0, 0, 0);
    if (item && *item)
        photogrid_additem(x, gensym(item));
    // Any drag object counts as handled, even when it names no item or the file could not be
    // added.
    return 1;
}

// Only presses are passed on, not releases. A press with two or more clicks opens the result as a
// double click; any other selects it.
void photogrid_mouse(t_photogrid *x, long index, long clicks, long pressed)
{
    if (!x->controller || !pressed)
        return;
    object_method(x->controller, gensym(clicks >= 2 ? "results_itemdblclick" : "results_itemselected"), index);
}

void photogrid_mousetrack(t_photogrid *x, long index)
{
    if (x->controller)
        object_method(x->controller, gensym("results_displayinfo"), index);
}

// Without a controller *out is not written, so the caller has to set it beforehand. The same holds
// for the outputs of the text and context menu requests below.
void photogrid_getdrag(t_photogrid *x, long index, t_object **out)
{
    if (x->controller)
        object_method(x->controller, gensym("results_getdrag"), index, out);
}

void photogrid_gettext(t_photogrid *x, long index, char **title, char **info)
{
    char flag = 0;
    // The second text is declined with a null pointer, and the flag is received only because the
    // message has a place for it; its value is dropped.
    if (x->controller)
        object_method(x->controller, gensym("results_getitem"), index, 0L, title, static_cast<char **>(nullptr), info,
                      &flag);
}

void photogrid_refreshpreview(t_photogrid *x)
{
    if (PhotoGrid2ContentComponent *content = contentOf(x))
        content->invalidatePreview();
}

void photogrid_contextmenu(t_photogrid *x, long index, long choice)
{
    if (x->controller)
        object_method(x->controller, gensym("results_contextmenu"), index, choice);
}

void photogrid_getcontextmenu(t_photogrid *x, long index, long *count, t_symbol ***items)
{
    if (x->controller)
        object_method(x->controller, gensym("results_getcontextmenu"), index, count, items);
}

// Answers the selected cell indexes as longs, so a selection of cells 2, 3 and 7 gives 2 3 7.
// Without a view the list is empty.
t_zov_err photogrid_getselected(t_photogrid *x, t_object *, long *argc, t_atom **argv)
{
    std::vector<t_atom> cells;
    if (PhotoGrid2ContentComponent *content = contentOf(x)) {
        const juce::SparseSet<int> &s = content->getSelectedItems();
        cells.resize(static_cast<std::size_t>(s.size()));
        for (int i = 0; i < s.size(); ++i)
            atom_setlong(&cells[static_cast<std::size_t>(i)], s[i]);
    }
    return zov::browserui::answerValue(argc, argv, cells.data(), static_cast<long>(cells.size()));
}

// Replaces the selection with the numbers given. Anything that is not a number, or that names no
// present cell, is skipped: with five cells, 1 7 -1 4 selects cells 1 and 4. Without a view the
// call succeeds and changes nothing, as the selection is held by the content.
t_zov_err photogrid_setselected(t_photogrid *x, t_object *, long argc, t_atom *argv)
{
    PhotoGrid2ContentComponent *content = contentOf(x);
    if (!content)
        return ZOV_ERR_NONE;
    juce::SparseSet<int> cells;
    for (long i = 0; i < argc && argv; ++i)
        if (atom_gettype(argv + i) == ATOM_LONG || atom_gettype(argv + i) == ATOM_FLOAT) {
            const long v = atom_getlong(argv + i);
            // A juce range leaves out its end, so v to v + 1 holds just the one cell. Repeated
            // numbers merge in the set.
            if (v >= 0 && v < content->getNumCells())
                cells.addRange({static_cast<int>(v), static_cast<int>(v) + 1});
        }
    content->setSelectedItems(cells, false);
    return ZOV_ERR_NONE;
}

// Shared by both colour attributes, with slot pointing at the four doubles inside the grid. Fewer
// than four values change only the first components, and further ones are ignored.
t_zov_err photogrid_setcolour(t_photogrid *x, double *slot, long argc, t_atom *argv)
{
    for (long i = 0; i < 4 && i < argc && argv; ++i)
        slot[i] = atom_getfloat(argv + i);
    if (PhotoGrid2Component *c = photogridComponent(x))
        c->repaint();
    return ZOV_ERR_NONE;
}

/* The supplier is watched: once freed it is forgotten. */
t_zov_err photogrid_setimagesupplier(t_photogrid *x, t_object *, long argc, t_atom *argv)
{
    // No arguments, or a first one that is not an object, means no supplier, which is how a
    // supplier is taken away.
    t_object *supplier = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    // Setting the same supplier again must not attach to it a second time.
    if (supplier == x->imagesupplier)
        return ZOV_ERR_NONE;
    // The old supplier is detached before it is overwritten, so at most one is attached and its
    // "free" message still matches x->imagesupplier.
    if (x->imagesupplier)
        object_detach_byptr(x, x->imagesupplier);
    x->imagesupplier = supplier;
    if (supplier)
        object_attach_byptr_register(x, supplier, gensym("nobox"));
    return ZOV_ERR_NONE;
}

t_zov_err photogrid_setbgcolor(t_photogrid *x, t_object *, long argc, t_atom *argv)
{
    return photogrid_setcolour(x, x->bgcolor, argc, argv);
}

t_zov_err photogrid_setimagebgcolor(t_photogrid *x, t_object *, long argc, t_atom *argv)
{
    return photogrid_setcolour(x, x->imagebgcolor, argc, argv);
}

// For attributes read and written straight in the struct. The type name has to match the field at
// that offset, as nothing here checks it.
void addOffset(t_class *c, const char *name, const char *type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

void addColour(t_class *c, const char *name, method setter, long offset)
{
    // The getter is left to the default, which reads the four doubles at the offset. The setter is
    // custom so that a change also repaints the component.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, setter, 0, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, "0. 0. 0. 0.");
}

} // namespace

void photogrid_initclass(void)
{
    // A second call does nothing. g_photogrid is set only at the very end, so a call that failed
    // to make the class can be repeated.
    if (g_photogrid)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("photogrid", zov::asMethod(&photogrid_new),
                                                   zov::asMethod(&photogrid_free), sizeof(t_photogrid), 0);
    if (!c)
        return;
    // Methods marked ATOM_NOTCALLABLE take raw pointers or longs instead of checked atoms, so
    // their signatures must agree with what the senders pass. "additem" and "refresh" are the two
    // registered with ordinary message types.
    class_addmethod(c, zov::asMethod(&photogrid_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_vis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_invis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_additem), "additem", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&photogrid_refresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&photogrid_acceptsdrag), "acceptsdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_dragdrop), "dragdrop", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_mouse), "mouse", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_mousetrack), "mousetrack", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_getdrag), "getdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_gettext), "gettext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_refreshpreview), "refreshpreview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_contextmenu), "contextmenu", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&photogrid_getcontextmenu), "getcontextmenu", ATOM_NOTCALLABLE, 0);
    addOffset(c, "controllername", "symbol", offsetof(t_photogrid, controllername));
    addColour(c, "bgcolor", zov::asMethod(&photogrid_setbgcolor), offsetof(t_photogrid, bgcolor));
    addColour(c, "imagebgcolor", zov::asMethod(&photogrid_setimagebgcolor), offsetof(t_photogrid, imagebgcolor));
    addOffset(c, "kind", "symbol", offsetof(t_photogrid, kind));
    addOffset(c, "itemsize", "long", offsetof(t_photogrid, itemsize));
    addOffset(c, "centeringmode", "char", offsetof(t_photogrid, centeringmode));
    addOffset(c, "scalingmode", "char", offsetof(t_photogrid, scalingmode));
    addOffset(c, "playpreview", "char", offsetof(t_photogrid, playpreview));
    class_addattr(c, attr_offset_new("imagesupplier", gensym("object"), 0, nullptr,
                                     zov::asMethod(&photogrid_setimagesupplier), offsetof(t_photogrid, imagesupplier)));
    addOffset(c, "readpending", "char", offsetof(t_photogrid, readpending));
    addOffset(c, "multiselect", "char", offsetof(t_photogrid, multiselect));
    // The offsets are 0 because no field backs this attribute: its getter and setter go to the
    // content's selection. The array size of 4096 is the most values it declares.
    class_addattr(c, attr_offset_array_new("selected", gensym("long"), 4096, 0, zov::asMethod(&photogrid_getselected),
                                           zov::asMethod(&photogrid_setselected), 0, 0));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_photogrid = c;
}
