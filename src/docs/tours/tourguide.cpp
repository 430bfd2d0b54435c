/*
 * Runs guided tours: reads a tour file into a list of stops, opens a tour window and shows one
 * stop's patcher at a time in a holder over it. A bang opens the window and the first stop; after
 * that, "tour_mouseup" notifications are deferred to tourguide_select, which steps, jumps, ends
 * the tour or passes a command to the window. Each change of stop goes through showStop, which
 * unloads the old patcher before loading the new one and rebuilding the masks and button commands.
 * The guide and its window share one lifetime: freeing either frees the other. A helper class lets
 * objects in a stop patcher send messages to the tour window.
 */
#include "docs/tours/tourguide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/zovcommandmessages.h"
#include "docs/tours/touroverlay.h"
#include "menus/jmenu.h"
#include "menus/toolbars.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"
#include "window/patcherframe.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "zov/atomaccessors.h"
#include "zov/attributeapi.h"
#include "zov/boxaccessors.h"
#include "zov/classes.h"
#include "zov/commands.h"
#include "zov/console.h"
#include "zov/deferred.h"
#include "zov/dictionary.h"
#include "zov/dictionaryfiles.h"
#include "zov/jbox.h"
#include "zov/methodforms.h"
#include "zov/objects.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"
#include "zov/patcherload.h"
#include "zov/patcherview.h"
#include "zov/registration.h"
#include "zov/searchpath.h"
#include "zov/translationlookup.h"

namespace zov::docs {

// The initial values equal the defaults readStops uses: locked, transparent and without edit lock.
// A stop without a patcher is valid and shows an empty stage.
struct TourStop {
    t_symbol *id = nullptr;
    t_symbol *patcher = nullptr;
    t_atom_long locked = 1;
    t_atom_long transparent = 1;
    t_atom_long lockedit = 0;
};

// ob has to stay first, because the guide is passed around as a t_object. The containers are
// pointers made in guideNew and deleted in guideFree, since object_alloc gives raw storage and
// runs no C++ constructors.
struct TourGuide {
    t_object ob;
    void *obex;
    t_symbol *name;
    std::vector<TourStop> *stops;
    std::map<t_symbol *, size_t> *stopTable; /* a later stop of the same id replaces the earlier */
    std::vector<t_symbol *> *maskCommands, *buttonCommands;
    t_atom_long current, previous, direction;
    t_atom_long width, height, locked;
    t_symbol *title;
    t_object *tourPatcher, *tourView;
    t_object *stopPatcher, *stopView;
    // Origin of the stop patcher's rectangle as the holder reports it; setUpMasks adds it to box
    // positions.
    t_atom_long holderX, holderY;
    std::vector<TourMask> *masks;
    char freeing;
    t_jrgba overlay, background;
};

namespace {

t_class *g_guideClass = nullptr;
t_class *g_tourPatcherClass = nullptr;

// One symbol with two uses: its s_thing carries the guide while a stop file loads, and it is the
// key under which the loaded patcher stores the guide.
t_symbol *guideKey() { return sym("__tourguide__"); }

/* Readers of the tour file's entries: a missing entry or one of another kind gives the default. */
t_atom_long longEntry(t_dictionary *d, const char *key, t_atom_long def)
{
    t_atom a;
    if (!d || dictionary_getatom(d, sym(key), &a) != ZOV_ERR_NONE)
        return def;
    if (atom_gettype(&a) == ATOM_LONG)
        return atom_getlong(&a);
    // Converting a double outside the integer's range is undefined in C++, so the value is limited
    // to 9.0e18, just inside 64 bits. Fractions are dropped: 3.7 gives 3.
    if (atom_gettype(&a) == ATOM_FLOAT && std::isfinite(atom_getfloat(&a)))
        return static_cast<t_atom_long>(std::clamp(atom_getfloat(&a), -9.0e18, 9.0e18));
    return def;
}

t_symbol *symbolEntry(t_dictionary *d, const char *key, t_symbol *def)
{
    t_atom a;
    if (!d || dictionary_getatom(d, sym(key), &a) != ZOV_ERR_NONE || atom_gettype(&a) != ATOM_SYMBOL)
        return def;
    return atom_getsym(&a);
}

/* The numbers of an array entry; none when any element is not a finite number. */
std::vector<double> numbersEntry(t_dictionary *d, const char *key)
{
    long count = 0;
    t_atom *atoms = nullptr;
    if (!d || dictionary_entryisdictionary(d, sym(key)) ||
        dictionary_getatoms(d, sym(key), &count, &atoms) != ZOV_ERR_NONE || !atoms || count <= 0)
        return {};
    std::vector<double> out;
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(atoms + i) != ATOM_LONG && atom_gettype(atoms + i) != ATOM_FLOAT)
            return {};
        const double v = atom_getfloat(atoms + i);
        if (!std::isfinite(v))
            return {};
        out.push_back(v);
    }
    return out;
}

// The colour keeps its present value unless the entry holds exactly four finite numbers. Each is
// limited to 0 to 1, so 1.5 becomes 1.
void colourEntry(t_dictionary *d, const char *key, t_jrgba &colour)
{
    const std::vector<double> v = numbersEntry(d, key);
    if (v.size() != 4)
        return;
    auto unit = [](double c) { return std::clamp(c, 0.0, 1.0); };
    colour = {unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3])};
}

t_dictionary *dictionaryOf(const t_atom &a)
{
    if (atom_gettype(&a) != ATOM_OBJECT)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(&a));
    return o && object_classname(o) == sym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

void readStops(TourGuide *x, t_dictionary *d)
{
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_entryisdictionary(d, sym("stops")) ||
        dictionary_getatoms(d, sym("stops"), &count, &atoms) != ZOV_ERR_NONE || !atoms || count <= 0)
        return;
    // Sized once to the file's count, so a stop's index is its position in the file; the table
    // below stores these indices.
    x->stops->resize(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        TourStop &stop = (*x->stops)[static_cast<size_t>(i)];
        // A stop that is not a dictionary is a stop of defaults, reached by "prev" and "next".
        t_dictionary *s = dictionaryOf(atoms[i]);
        stop.id = symbolEntry(s, "id", nullptr);
        stop.patcher = symbolEntry(s, "patcher", nullptr);
        stop.locked = longEntry(s, "locked", 1);
        stop.lockedit = longEntry(s, "lockedit", 0);
        // The file states "opaque" and the stop keeps the opposite, so a stop without that entry
        // is transparent.
        stop.transparent = longEntry(s, "opaque", 0) == 0 ? 1 : 0;
        if (stop.id)
            (*x->stopTable)[stop.id] = static_cast<size_t>(i);
    }
}

// Overwrites the defaults set by guideNew where the file has usable entries. A file that cannot be
// found or read leaves the guide without stops, and guideBang then does nothing.
void readTour(TourGuide *x)
{
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->name->s_name);
    short path = 0;
    uint32_t type = 0;
    t_dictionary *d = nullptr;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0 || dictionary_read(name, path, &d) != ZOV_ERR_NONE ||
        !d)
        return;
    x->title = symbolEntry(d, "title", x->title);
    x->locked = longEntry(d, "locked", 1);
    colourEntry(d, "overlaycolor", x->overlay);
    colourEntry(d, "bgcolor", x->background);
    if (const std::vector<double> size = numbersEntry(d, "size"); size.size() == 2) {
        // Each side is limited separately to kTourMinSide and kTourMaxSide, so the window size
        // stays in range whatever the file asks for.
        auto side = [](double v) { return static_cast<t_atom_long>(std::clamp(v, double(kTourMinSide), double(kTourMaxSide))); };
        x->width = side(size[0]);
        x->height = side(size[1]);
    }
    readStops(x, d);
    object_free(d);
}

juce::Component *frameComponentOf(t_object *view)
{
    juce::Component *frame = nullptr;
    if (view)
        object_method(view, sym("getframecomponent"), &frame);
    return frame;
}

/* The rectangle of the tour window's toolbar item for a command, in the frame's coordinates;
   false when no toolbar item shows it. */
bool toolbarItemRect(TourGuide *x, t_symbol *command, TourMask &mask)
{
    auto *frame = dynamic_cast<zov::window::PatcherFrameComponent *>(frameComponentOf(x->tourView));
    juce::Component *item = frame ? frame->getToolbarItemForCommand(command) : nullptr;
    if (!item || !item->isShowing())
        return false;
    // The item may sit several components deep, so its bounds are converted to the frame's
    // coordinates. mask is written only on success.
    const juce::Rectangle<int> r = frame->getLocalArea(item, item->getLocalBounds());
    mask.x = r.getX();
    mask.y = r.getY();
    mask.width = r.getWidth();
    mask.height = r.getHeight();
    return true;
}

// Compares the class of the object inside the box, not of the box itself.
bool isClass(t_object *box, const char *name)
{
    t_object *o = box ? jbox_get_object(box) : nullptr;
    return o && object_classname(o) == sym(name);
}

// The next box is read from the current one after fn returns, so fn must not free the box.
template <class Fn>
void eachBox(t_object *patcher, Fn fn)
{
    for (t_object *box = patcher ? jpatcher_get_firstobject(patcher) : nullptr; box; box = jbox_get_nextobject(box))
        fn(box);
}

// Detaches from the mask boxes before the list is cleared, since the list is the record of which
// boxes were attached.
void forgetMasks(TourGuide *x)
{
    for (const TourMask &m : *x->masks)
        if (m.box)
            object_detach_byptr(x, m.box);
    x->masks->clear();
    x->maskCommands->clear();
}

void setUpMasks(TourGuide *x)
{
    forgetMasks(x);
    eachBox(x->stopPatcher, [x](t_object *box) {
        if (!isClass(box, "tourmask"))
            return;
        t_symbol *command = object_attr_getsym(jbox_get_object(box), sym("command"));
        TourMask mask;
        mask.box = box;
        // A mask without a command covers its own box. A box at (20, 30) in the view with the
        // holder offset at (100, 40) gives a mask at (120, 70).
        if (!command || !command->s_name[0]) {
            t_rect r{};
            jbox_get_rect_for_view(box, x->stopView, &r);
            mask.x = r.x + static_cast<double>(x->holderX);
            mask.y = r.y + static_cast<double>(x->holderY);
            mask.width = r.width;
            mask.height = r.height;
        } else {
            // When no toolbar item shows the command, the box gets no mask, is not attached, and
            // its command stays out of maskCommands.
            if (!toolbarItemRect(x, command, mask))
                return;
            x->maskCommands->push_back(command);
            // The control's enabler (or the menu of that name) is asked about it too.
            if (t_jcontrol *control = jcontrol_lookup(command); control && control->c_enabler)
                x->maskCommands->push_back(control->c_enabler);
            else if (t_jmenu *menu = jmenu_lookup(command); menu && menu->m_name)
                x->maskCommands->push_back(menu->m_name);
        }
        x->masks->push_back(mask);
        object_attach_byptr_register(x, box, sym("box"));
    });
}

void setUpButtons(TourGuide *x)
{
    x->buttonCommands->clear();
    eachBox(x->stopPatcher, [x](t_object *box) {
        if (!isClass(box, "tourbutton"))
            return;
        // Attached before the identifier is looked at, so buttons of all kinds can notify the
        // guide; unloadStop detaches them by class in the same way.
        object_attach_byptr_register(x, box, sym("box"));
        t_symbol *id = object_attr_getsym(jbox_get_object(box), sym("identifier"));
        // An identifier "pv_zoom" records the command "zoom". tourguide_select strips the same
        // three characters when the button is used, so both sides mean the same command.
        if (id && std::strncmp(id->s_name, "pv_", 3) == 0)
            x->buttonCommands->push_back(sym(id->s_name + 3));
    });
}

// Does nothing harmful when no stop is loaded, so showStop and guideFree can call it at any time.
void unloadStop(TourGuide *x)
{
    forgetMasks(x);
    x->buttonCommands->clear();
    if (t_object *patcher = x->stopPatcher) {
        // The pointers are cleared before the patcher is freed, so code called back during the
        // free finds no current stop.
        x->stopPatcher = nullptr;
        x->stopView = nullptr;
        eachBox(patcher, [x](t_object *box) {
            if (isClass(box, "tourbutton"))
                object_detach_byptr(x, box);
        });
        object_free(patcher);
    }
}

void copyColour(t_object *to, const char *name, const double *rgba) { object_attr_setdouble_array(to, sym(name), 4, const_cast<double *>(rgba)); }

void loadStopPatcher(TourGuide *x, t_symbol *name, t_atom_long transparent, t_atom_long lockedit)
{
    if (!name || !x->tourView)
        return;
    char file[MAX_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", name->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        return;
    // A "tourpatcher" made while the file loads finds the guide here.
    t_symbol *key = guideKey();
    void *before = key->s_thing;
    key->s_thing = &x->ob;
    t_object *patcher = jpatcher_load(file, path, 0, nullptr);
    // Restored before the result is checked, so a failed load does not leave the guide bound to
    // the symbol.
    key->s_thing = static_cast<t_object *>(before);
    if (!patcher)
        return;
    double colour[4] = {0, 0, 0, 0};
    // For a transparent stop, the stop patcher's background colour moves to the tour window and
    // its own becomes fully clear, so the window shows through. For an opaque stop, the window
    // takes the guide's background and the stop patcher keeps its colour.
    if (transparent) {
        object_attr_getdouble_array(patcher, sym("locked_bgcolor"), 4, colour);
        copyColour(x->tourPatcher, "locked_bgcolor", colour);
        copyColour(x->tourPatcher, "editing_bgcolor", colour);
        const double clear[4] = {0, 0, 0, 0};
        copyColour(patcher, "locked_bgcolor", clear);
    } else {
        const double bg[4] = {x->background.red, x->background.green, x->background.blue, x->background.alpha};
        copyColour(x->tourPatcher, "locked_bgcolor", bg);
        copyColour(x->tourPatcher, "editing_bgcolor", bg);
    }
    // Lets guideOfLoad find the guide through the patcher once the binding of the symbol is gone.
    object_obex_storeflags(patcher, key, &x->ob, OBJ_FLAG_REF);
    t_dictionary *d = dictionary_new();
    dictionary_appendobject(d, sym("ownerview"), x->tourView);
    t_atom a[3];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, sym("tourholder"));
    atom_setobj(a + 2, d);
    // Recorded before the view is made, so that a patcher whose view fails is still freed by the
    // next unloadStop.
    x->stopPatcher = patcher;
    x->stopView = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("patcherview"), 3, a));
    dictionary_chuckentry(d, sym("ownerview")); // the tour view is not the dictionary's to free
    object_free(d);
    object_attr_setlong(patcher, sym("noedit"), lockedit);
    if (!x->stopView)
        return;
    object_attr_setobj(x->stopView, sym("owner"), &x->ob);
    object_attr_setchar(x->tourView, sym("overridelockedcommandenable"), 1);
    t_object *holder = nullptr;
    object_method(x->stopView, sym("getholder"), &holder);
    t_rect r{};
    if (holder)
        object_method(holder, sym("getpatcherrect"), &r);
    // The offset must be known before setUpMasks, which adds it to the box rectangles. Without a
    // holder r stays zero and the masks use plain view coordinates.
    x->holderX = static_cast<t_atom_long>(r.x);
    x->holderY = static_cast<t_atom_long>(r.y);
    setUpMasks(x);
    setUpButtons(x);
    // Shown only after the masks and button commands are in place, so the first drawing can
    // already use them.
    patcherview_set_visible(x->stopView, 1);
    if (holder)
        if (TourHolderComponent *c = tourHolderComponent(holder))
            c->repaint();
}

// Runs after the tour window's rectangle has changed. Masks for toolbar items are measured again
// in place, while masks over boxes keep their rectangles; the list itself does not change.
void updateMasks(TourGuide *x, t_symbol *, long, t_atom *)
{
    t_object *holder = nullptr;
    if (x->stopView)
        object_method(x->stopView, sym("getholder"), &holder);
    if (TourHolderComponent *c = holder ? tourHolderComponent(holder) : nullptr)
        c->updateOwnerRect();
    for (TourMask &m : *x->masks) {
        t_symbol *command = m.box ? object_attr_getsym(jbox_get_object(m.box), sym("command")) : nullptr;
        if (command && command->s_name[0])
            toolbarItemRect(x, command, m); // an item that went keeps its old rectangle
    }
}

void makeWindow(TourGuide *x)
{
    // The title is set apart: a tour file's title may hold anything, quotes included.
    t_dictionary *d = dictionary_sprintf("@defrect 0. 0. %lld %lld @presentation 0", static_cast<long long>(x->width),
                                         static_cast<long long>(x->height));
    if (!d)
        return;
    t_atom a;
    atom_setobj(&a, d);
    x->tourPatcher = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    object_free(d);
    if (!x->tourPatcher)
        return;
    jpatcher_set_title(x->tourPatcher, x->title);
    // A starting value: guideBang shows the first stop right after this, and showStop sets that
    // stop's own lock.
    jpatcher_set_locked(x->tourPatcher, x->locked ? 1 : 0);
    object_method_parse(x->tourPatcher, sym("window"), "flags nogrow", nullptr);
    object_method_parse(x->tourPatcher, sym("window"), "exec", nullptr);
    // Attaching brings the window's "free" to guideNotify, which is how the guide ends when the
    // window goes.
    object_attach_byptr_register(x, x->tourPatcher, sym("nobox"));
    object_method(x->tourPatcher, sym("vis"));
    x->tourView = jpatcher_get_firstview(x->tourPatcher);
    if (!x->tourView)
        return;
    object_attr_setobj(x->tourView, sym("owner"), &x->ob);
    object_attr_setchar(x->tourView, sym("drawer_cantresize"), 1);
    object_attach_byptr_register(x, x->tourView, sym("nobox"));
}

// Frees the guide too, by way of guideNotify, so x must not be used after this returns while a
// window was open.
void endTour(TourGuide *x)
{
    if (!x->tourPatcher)
        return;
    if (x->tourView)
        object_attr_setobj(x->tourView, sym("owner"), nullptr);
    // Its "free" notification frees the guide.
    object_free(x->tourPatcher);
}

/* Shows the stop at the index: the direction is where the tour came from, the old stop goes
   before the new one loads. */
void showStop(TourGuide *x, size_t index)
{
    // The reference stays valid through the load, because the list is not resized after readStops.
    const TourStop &stop = (*x->stops)[index];
    x->current = static_cast<t_atom_long>(index);
    // Previous index minus new index: going from stop 2 to stop 3 gives -1, going back gives 1. It
    // must be computed before previous is overwritten.
    x->direction = x->previous - x->current;
    x->previous = x->current;
    if (x->tourPatcher) {
        jpatcher_set_locked(x->tourPatcher, stop.locked ? 1 : 0);
        object_attr_setlong(x->tourPatcher, sym("noedit"), stop.locked);
    }
    unloadStop(x);
    loadStopPatcher(x, stop.patcher, stop.transparent, stop.lockedit);
}

void stepBy(TourGuide *x, t_atom_long by)
{
    const t_atom_long to = x->current + by;
    // A step before the first stop or past the last is ignored: with three stops, "next" at index
    // 2 changes nothing.
    if (to < 0 || to >= static_cast<t_atom_long>(x->stops->size()))
        return;
    // A stop with an id is shown as its id finds it (two stops of one id show the later,
    // however they are reached); one without is reached by "prev" and "next" only.
    const TourStop &stop = (*x->stops)[static_cast<size_t>(to)];
    const auto found = stop.id ? x->stopTable->find(stop.id) : x->stopTable->end();
    showStop(x, found != x->stopTable->end() ? found->second : static_cast<size_t>(to));
}

// Called through defer_low, because changing stops frees the stop patcher and "end" frees the
// guide; neither may happen while the notification that asked for it is still running.
void deferredSelect(TourGuide *x, t_symbol *selector, long, t_atom *) { tourguide_select(x, selector); }

// Answers 1 when the tour is running, including one already open, which is left as it is. It
// answers 0 when there are no stops or no window could be made.
t_atom_long guideBang(TourGuide *x)
{
    if (x->stops->empty() || x->tourPatcher)
        return x->tourPatcher ? 1 : 0;
    makeWindow(x);
    if (!x->tourPatcher)
        return 0;
    // Starting at -1 lets the ordinary step by 1 land on stop 0.
    x->current = -1;
    x->previous = 0;
    stepBy(x, 1);
    // The first stop has no direction. The step can leave one: if stop 0 shares its id with stop
    // 4, stop 4 is shown and the difference is -4.
    x->direction = 0;
    g_zov_startuptour = 0;
    return 1;
}

t_zov_err guideNotify(TourGuide *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (msg == sym("tour_mouseup") && data) {
        defer_low(x, zov::asMethod(&deferredSelect), static_cast<t_symbol *>(data), 0, nullptr);
    } else if (msg == sym("tourmask_mousedown") && data && static_cast<t_symbol *>(data)->s_name[0] && x->tourView) {
        object_method_typed(x->tourView, static_cast<t_symbol *>(data), 0, nullptr, nullptr);
    } else if (msg == sym("free") && from && from == x->tourPatcher) {
        // Cleared first, because guideFree would otherwise free the patcher that is just being
        // freed. After object_free the guide is gone, so nothing below may touch x.
        x->tourPatcher = nullptr;
        x->tourView = nullptr;
        object_free(x);
    } else if (msg == sym("free") && from && from == x->tourView) {
        // Without a view, later stops load nothing and the view commands have no target.
        x->tourView = nullptr;
    } else if (msg == sym("attr_modified") && from && from == x->tourView && data) {
        // Deferred so that the toolbar items are measured after the change of rectangle has been
        // dealt with, not in the middle of it.
        if (static_cast<t_symbol *>(object_method(data, sym("getname"))) == sym("rect"))
            defer_low(x, zov::asMethod(&updateMasks), nullptr, 0, nullptr);
    }
    return ZOV_ERR_NONE;
}

/* A command the stop leaves to the tour window's view (a mask's or a "pv_" button's) is not
   handled here; every other command is answered by the guide's own enablers. */
t_atom_long guideUpdateCommand(TourGuide *x, t_symbol *command, long *handled)
{
    // Symbols are compared by pointer, so the tables must hold symbols from the same symbol table
    // as command.
    auto in = [command](const std::vector<t_symbol *> *table) {
        return std::find(table->begin(), table->end(), command) != table->end();
    };
    const bool left = in(x->buttonCommands) || in(x->maskCommands);
    if (handled)
        *handled = left ? 0 : 1;
    return object_commandenabled(&x->ob, command);
}

// Replaces the current stop's patcher with the tester, opaque and editable. current and previous
// stay as they were, so "next" continues from the stop that was showing.
void guideDblclick(TourGuide *x)
{
    if (!x->tourPatcher)
        return;
    x->tourView = jpatcher_get_firstview(x->tourPatcher);
    unloadStop(x);
    loadStopPatcher(x, sym("tourtester.zovpat"), 0, 0);
}

// Needs a symbol naming the tour file; without one no guide is made.
void *guideNew(t_symbol *, long argc, t_atom *argv)
{
    t_symbol *name = argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
    if (!name || !name->s_name[0])
        return nullptr;
    auto *x = static_cast<TourGuide *>(object_alloc(g_guideClass));
    if (!x)
        return nullptr;
    x->name = name;
    x->stops = new std::vector<TourStop>();
    x->stopTable = new std::map<t_symbol *, size_t>();
    x->maskCommands = new std::vector<t_symbol *>();
    x->buttonCommands = new std::vector<t_symbol *>();
    x->masks = new std::vector<TourMask>();
    x->current = x->previous = x->direction = 0;
    x->width = 800;
    x->height = 600;
    x->locked = 1;
    x->title = gensym_tr("Welcome");
    x->tourPatcher = x->tourView = x->stopPatcher = x->stopView = nullptr;
    x->holderX = x->holderY = 0;
    x->freeing = 0;
    x->overlay = {0, 0, 0, 0.4};
    x->background = {0.33, 0.33, 0.31, 1};
    // Comes last, because readTour relies on the containers and keeps the defaults above for
    // entries the file lacks.
    readTour(x);
    return x;
}

// Reached in two ways: from guideNotify, with tourPatcher already null, or by freeing the guide
// directly, when the window is still open and is closed here.
void guideFree(TourGuide *x)
{
    x->freeing = 1;
    unloadStop(x);
    if (t_object *patcher = x->tourPatcher) {
        x->tourPatcher = nullptr;
        // Detached before the patcher is freed; its "free" notification would otherwise reach
        // guideNotify and free this guide a second time.
        object_detach_byptr(x, patcher);
        if (x->tourView)
            object_attr_setobj(x->tourView, sym("owner"), nullptr);
        x->tourView = nullptr;
        object_free(patcher);
    }
    // Deleted last, since unloadStop above still uses the masks and both command lists.
    delete x->stops;
    delete x->stopTable;
    delete x->maskCommands;
    delete x->buttonCommands;
    delete x->masks;
}

/* "tourpatcher": a "thispatcher" of the tour window, for a stop patcher's own messages. */
struct TourPatcher {
    t_object ob;
    // Null when no guide with an open tour window was found; messages to the box are then dropped.
    t_object *inner;
};

// Asks the patcher bound to "#P" first, which works once loadStopPatcher has stored the guide in
// it. During the load itself that entry does not exist yet, so the symbol's binding answers. The
// class check rejects anything else found there.
TourGuide *guideOfLoad()
{
    t_object *guide = nullptr;
    if (auto *loading = static_cast<t_object *>(sym("#P")->s_thing))
        object_obex_lookup(loading, guideKey(), &guide);
    if (!guide)
        guide = static_cast<t_object *>(guideKey()->s_thing);
    return guide && object_class(guide) == g_guideClass ? reinterpret_cast<TourGuide *>(guide) : nullptr;
}

void *tourPatcherNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<TourPatcher *>(object_alloc(g_tourPatcherClass));
    if (!x)
        return nullptr;
    x->inner = nullptr;
    TourGuide *guide = guideOfLoad();
    if (guide && guide->tourPatcher) {
        t_symbol *p = sym("#P");
        void *before = p->s_thing;
        // "#P" points at the tour window while the inner object is created, so "thispatcher"
        // attaches to that window and not to the stop patcher. The old binding is put back
        // straight afterwards.
        p->s_thing = guide->tourPatcher;
        x->inner = static_cast<t_object *>(object_new_typed(sym("box"), sym("thispatcher"), 0, nullptr));
        p->s_thing = static_cast<t_object *>(before);
    }
    return x;
}

void tourPatcherFree(TourPatcher *x)
{
    if (x->inner)
        object_free(x->inner);
}

void tourPatcherAnything(TourPatcher *x, t_symbol *s, long argc, t_atom *argv)
{
    if (x->inner)
        object_method_typed(x->inner, s, argc, argv, nullptr);
}

} // namespace

// This is the live list, not a copy: a change of stop clears and refills it.
const std::vector<TourMask> &tourguide_masks(const TourGuide *x) { return *x->masks; }
t_atom_long tourguide_direction(const TourGuide *x) { return x->direction; }
bool tourguide_freeing(const TourGuide *x) { return x->freeing != 0; }
juce::Colour tourguide_overlaycolour(const TourGuide *x)
{
    return juce::Colour::fromFloatRGBA(float(x->overlay.red), float(x->overlay.green), float(x->overlay.blue),
                                       float(x->overlay.alpha));
}
t_object *tourguide_tourview(const TourGuide *x) { return x->tourView; }
t_atom_long tourguide_currentstop(const TourGuide *x) { return x->current; }
t_atom_long tourguide_stopcount(const TourGuide *x) { return static_cast<t_atom_long>(x->stops->size()); }
void tourguide_size(const TourGuide *x, t_atom_long *width, t_atom_long *height)
{
    *width = x->width;
    *height = x->height;
}
t_symbol *tourguide_title(const TourGuide *x) { return x->title; }
t_object *tourguide_stoppatcher(const TourGuide *x) { return x->stopPatcher; }
t_object *tourguide_tourpatcher(const TourGuide *x) { return x->tourPatcher; }

TourGuide *asTourGuide(t_object *o)
{
    return o && g_guideClass && object_class(o) == g_guideClass ? reinterpret_cast<TourGuide *>(o) : nullptr;
}

// An unknown id is reported as an error and the current stop stays. Jumps set the direction as
// steps do, through showStop.
void tourguide_gotostop(TourGuide *x, t_symbol *id)
{
    const auto found = id ? x->stopTable->find(id) : x->stopTable->end();
    if (found == x->stopTable->end()) {
        object_error(&x->ob, "no tour stop %s", id ? id->s_name : "");
        return;
    }
    showStop(x, found->second);
}

// Fixed words are tried before stop ids, so a stop whose id is "next" or begins with "pv_" cannot
// be reached here. Without a tour view, "lock", "unlock", "presentation" and "patching" fall
// through and are looked up as ids.
void tourguide_select(TourGuide *x, t_symbol *s)
{
    if (!s)
        return;
    const std::string name = s->s_name;
    if (name == "prev")
        stepBy(x, -1);
    else if (name == "next")
        stepBy(x, 1);
    else if (name == "end")
        endTour(x);
    else if ((name == "unlock" || name == "lock") && x->tourView)
        patcherview_set_locked(x->tourView, name == "lock" ? 1 : 0);
    else if ((name == "presentation" || name == "patching") && x->tourView)
        patcherview_set_presentation(x->tourView, name == "presentation" ? 1 : 0);
    else if (name == "meta_lessons") {
        if (t_object *patcher = jpatcher_newdefault())
            if (t_object *view = jpatcher_get_firstview(patcher))
                object_method(view, sym("lessonbrowser"));
    } else if (name == "meta_docs") {
        if (auto *app = static_cast<t_object *>(sym("zov")->s_thing))
            object_method(app, sym("showunibrowser"));
    } else if (name.rfind("pv_", 0) == 0) {
        if (x->tourView)
            object_method_typed(x->tourView, sym(name.c_str() + 3), 0, nullptr, nullptr);
    } else {
        tourguide_gotostop(x, s);
    }
}

void tourguide_initclass()
{
    touroverlay_initclass();
    // The class pointer doubles as the mark that registration is done, so a second call registers
    // neither class again.
    if (g_guideClass)
        return;
    t_class *c = class_new("tourguide", zov::asMethod(&guideNew), zov::asMethod(&guideFree), sizeof(TourGuide), nullptr,
                           ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(TourGuide, obex));
    class_addmethod(c, zov::asMethod(&guideBang), "bang", 0);
    class_addmethod(c, zov::asMethod(&guideDblclick), "dblclick", 0);
    class_addmethod(c, zov::asMethod(&guideNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&guideUpdateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_register(sym("box"), c);
    g_guideClass = c;

    t_class *p = class_new("tourpatcher", zov::asMethod(&tourPatcherNew), zov::asMethod(&tourPatcherFree),
                           sizeof(TourPatcher), nullptr, ATOM_VARLIST, 0);
    // "anything" takes every message that has no method of its own, so the box can forward
    // messages without listing them.
    class_addmethod(p, zov::asMethod(&tourPatcherAnything), "anything", ATOM_VARLIST, 0);
    class_register(sym("box"), p);
    g_tourPatcherClass = p;
}

} // namespace zov::docs
