/*
 * Tracks which objects the font panel is editing and moves font values between them, the panel
 * window and the application object. Notifications drive it: a new active window passes through
 * setView, which attaches to that window's view and reads its "fonttarget" list into the shared
 * target vector, while a changed font attribute on the application is written to those targets by
 * fontpanelSetAttr. After either, showTargetsInPanel sends the resulting selection to the window
 * if it is visible. Windows that edit their own font use a second store, a map keyed by window,
 * reached through attribute getters and setters and through the fontpanel_clientwindow_ functions.
 */
#include "app/fontpanel.h"

#include <functional>
#include <map>
#include <vector>

#include "app/fontpanelwindow.h"
#include "object/commands.h"

#include "app/zovobject.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "editing/controller.h"
#include "files/preferencesfolder.h"
#include "graphics/jfont.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "kernel/atomtext.h"
#include "kernel/atomtext.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "kernel/memory.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"

namespace {

constexpr const char *kRecentFile = "recentfonts.zovfonts";
constexpr const char *kFavoriteFile = "favoritefonts.zovfonts";

// The record comes from object_alloc and no constructor is run on it here, so the vector is held
// by pointer, made in fontpanel_new and deleted in fontpanelFreeMethod. The targets and the view
// are borrowed; the two dictionaries are owned. The panel attaches to its view, not to the single
// targets.
struct t_fontpanel {
    t_object ob;
    std::vector<t_object *> *targets;
    t_object *view;
    // While this is 1, changes of the view's selection are not read; "enddrag" clears it and reads
    // the targets once.
    char dragging;
    t_dictionary *recent;
    t_dictionary *favorites;
};

t_class *g_fontpanelClass = nullptr;
t_fontpanel *g_fontpanel = nullptr; /* main thread */

t_fontpanel *panel(t_object *x) { return reinterpret_cast<t_fontpanel *>(x); }

/* Shows the targets' common font in the panel window; only while it is on screen, and only
   when the first target names a font (a target without one leaves the window as it was). */
void showTargetsInPanel(t_fontpanel *x)
{
    if (!x || !zov::app::fontPanelWindowVisible())
        return;
    zov::app::FontPanelSelection shown;
    // Symbols are unique for their text, so comparing pointers with gensym("") is enough to detect
    // an empty name.
    if (zov::app::fontpanelSelection(&x->ob, shown) && shown.name && shown.name != gensym(""))
        zov::app::showFontPanelSelection(shown);
}

/* A font list from its file: only its keys count; anything else (no file, not a dictionary)
   gives an empty list. */
t_dictionary *readFonts(const char *file)
{
    t_dictionary *fonts = dictionary_new();
    short prefs = 0;
    t_dictionary *read = nullptr;
    // Each failure returns the new empty dictionary, not null, so later additions still have a
    // list to go into.
    if (preferences_path(nullptr, 1, &prefs) != 0 || dictionary_read(file, prefs, &read) != ZOV_ERR_NONE || !read)
        return fonts;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(read, &count, &keys) == ZOV_ERR_NONE) {
        // The stored values are dropped: a key such as "Arial" is copied with an empty symbol as
        // its value, and an empty key is skipped.
        for (long i = 0; i < count; ++i)
            if (keys[i] && keys[i]->s_name[0])
                dictionary_appendsym(fonts, keys[i], gensym(""));
        // The key array is released through the dictionary it came from, so this must come before
        // that dictionary is freed.
        dictionary_freekeys(read, count, keys);
    }
    object_free(read);
    return fonts;
}

void writeFonts(t_dictionary *fonts, const char *file)
{
    short prefs = 0;
    if (fonts && preferences_path(nullptr, 1, &prefs) == 0)
        dictionary_write(fonts, file, prefs);
}

// Keeps a list free of empty and repeated names. With "A" and "B" listed, adding "A" again leaves
// the list as it was.
void addName(t_dictionary *fonts, t_symbol *name)
{
    if (fonts && name && name->s_name[0] && !dictionary_hasentry(fonts, name))
        dictionary_appendsym(fonts, name, gensym(""));
}

// Tells a patcher box from a client window by the namespace of its class; null gives false.
// fontpanelSetAttr uses the answer to choose between the patcher's controller and setting
// attributes directly.
bool isBox(t_object *o)
{
    t_symbol *ns = nullptr;
    t_class *c = o ? object_class(o) : nullptr;
    return c && (ns = class_namespace(c)) && ns == gensym("box");
}

/* Whether the target's attribute differs from the atoms (no value, another count or atom). */
bool needsChange(t_object *target, t_symbol *name, long count, t_atom *atoms)
{
    long have = 0;
    t_atom *now = nullptr;
    object_attr_getvalueof(target, name, &have, &now);
    // The atoms are compared only when both counts match, which keeps the loop inside both arrays.
    // One present atom against four new ones differs at once, with no comparison made.
    bool differs = have == 0 || have != count;
    for (long i = 0; !differs && i < count; ++i)
        differs = !atom_equal(now + i, atoms + i);
    if (now)
        sysmem_freeptr(now);
    return differs;
}

// Rebuilds the target list from the view's "fonttarget" attribute, skipping atoms that hold no
// object. Without a view the list ends up empty and the window is not refreshed. The atom array is
// freed here; the objects in it are not.
void takeTargetsFromView(t_fontpanel *x)
{
    x->targets->clear();
    if (!x->view)
        return;
    long count = 0;
    t_atom *atoms = nullptr;
    object_attr_getvalueof(x->view, gensym("fonttarget"), &count, &atoms);
    for (long i = 0; i < count; ++i)
        if (t_object *o = static_cast<t_object *>(atom_getobj(atoms + i)))
            x->targets->push_back(o);
    if (atoms)
        sysmem_freeptr(atoms);
    showTargetsInPanel(x);
}

// Detaches from the view and drops the targets with it, since they were read from that view. The
// pointer is tested first because this also runs when no view is held, as when setView takes its
// first one.
void forgetView(t_fontpanel *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    x->view = nullptr;
    x->targets->clear();
}

// Switches the panel to another view, or to none when given null. An unchanged view returns at
// once without reading its targets again, so a caller that needs fresh targets must also call
// takeTargetsFromView.
void setView(t_fontpanel *x, t_object *view)
{
    if (view == x->view)
        return;
    if (view && x->view && !x->targets->empty()) {
        std::vector<t_atom> atoms(x->targets->size());
        for (size_t i = 0; i < atoms.size(); ++i)
            atom_setobj(&atoms[i], (*x->targets)[i]);
        // The new view's owner is shown the current targets through "matchinspectees". A nonzero
        // answer leaves both the old view and its targets in place, so choosing a font while that
        // window is active still changes the objects it belongs to.
        t_object *owner = object_attr_getobj(view, gensym("owner"));
        if (owner && object_method(owner, gensym("matchinspectees"), reinterpret_cast<void *>(atoms.size()),
                                   atoms.data()))
            return; // an inspector of the current targets keeps them
    }
    forgetView(x);
    if (!view)
        return;
    // The old view has already been let go here, so a window that is neither a patcher view nor a
    // font client leaves the panel with no view and no targets.
    if (object_classname(view) != gensym("patcherview") &&
        !object_attr_getlong(view, gensym("fontpanel_isclientwindow")))
        return;
    x->view = view;
    // Attaching is what brings the view's "free", drag and selection messages to fontpanelNotify;
    // forgetView undoes it.
    object_attach_byptr_register(x, view, gensym("nobox"));
    takeTargetsFromView(x);
}

// Translates one application attribute into the matching target attribute and applies its value,
// for example "fontpanelfontcolor" to "textcolor". Other attribute names are ignored, which
// matters because fontpanelNotify passes on each application attribute change except
// "activewindow".
void applyFromApplication(t_fontpanel *x, t_symbol *attribute)
{
    t_object *zov = zov::app::zovObject();
    if (!zov)
        return;
    long count = 0;
    t_atom *atoms = nullptr;
    t_symbol *target = nullptr;
    if (attribute == gensym("fontpanelfontname")) {
        // The name joins the recent list before the targets are looked at, so it is remembered
        // even when there is nothing to change.
        addName(x->recent, object_attr_getsym(zov, attribute));
        target = gensym("fontname");
    } else if (attribute == gensym("fontpanelfontsize")) {
        target = gensym("fontsize");
    } else if (attribute == gensym("fontpanelfontface")) {
        target = gensym("fontface");
    } else if (attribute == gensym("fontpanelfontcolor")) {
        target = gensym("textcolor");
    } else {
        return;
    }
    object_attr_getvalueof(zov, attribute, &count, &atoms);
    // fontpanelSetAttr returns 0 when there are no targets or when every box already has the
    // value; then no "fontinfochanged" is sent and the window is not refreshed.
    if (count > 0 && zov::app::fontpanelSetAttr(&x->ob, target, count, atoms)) {
        for (t_object *t : *x->targets)
            object_method(t, gensym("fontinfochanged"));
        showTargetsInPanel(x);
    }
    if (atoms)
        sysmem_freeptr(atoms);
}

// Receives messages from the two objects the panel attaches to, the application object and the
// current view. The sender is checked before a message is acted on, so a notice from something
// other than the current view cannot change the targets.
t_zov_err fontpanelNotify(t_fontpanel *x, t_symbol *, t_symbol *message, void *sender, void *data)
{
    t_object *zov = zov::app::zovObject();
    // A dying view must be forgotten here, or x->view and the targets would point at freed memory.
    if (message == gensym("free")) {
        if (x->view && sender == x->view)
            forgetView(x);
        return ZOV_ERR_NONE;
    }
    if (sender == x->view && message == gensym("startdrag")) {
        x->dragging = 1;
        return ZOV_ERR_NONE;
    }
    if (sender == x->view && message == gensym("enddrag")) {
        x->dragging = 0;
        takeTargetsFromView(x);
        return ZOV_ERR_NONE;
    }
    if (message != gensym("attr_modified") || !data)
        return ZOV_ERR_NONE;
    auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    // The extra test of zov keeps a null sender from matching an absent application object.
    if (sender == zov && zov) {
        if (name == gensym("activewindow")) {
            t_object *window = object_attr_getobj(zov, name);
            // With no active window this passes null, which makes setView drop the current view
            // and targets.
            setView(x, window ? static_cast<t_object *>(object_method(window, gensym("getassoc"))) : nullptr);
        } else {
            applyFromApplication(x, name);
        }
    } else if (sender == x->view && !x->dragging &&
               (name == gensym("fonttarget") || name == gensym("selectedboxes") || name == gensym("editbox"))) {
        takeTargetsFromView(x);
    }
    return ZOV_ERR_NONE;
}

// Detaches from the view before deleting the target vector, because forgetView clears that vector.
// The global is reset only if it is this panel, since fontpanel_new can also make panels besides
// the shared instance.
void fontpanelFreeMethod(t_fontpanel *x)
{
    forgetView(x);
    if (t_object *zov = zov::app::zovObject())
        object_detach_byptr(x, zov);
    delete x->targets;
    x->targets = nullptr;
    if (x->recent)
        object_free(x->recent);
    if (x->favorites)
        object_free(x->favorites);
    if (g_fontpanel == x)
        g_fontpanel = nullptr;
}

/* What each client window holds of its font; main thread. */
struct ClientFont {
    t_symbol *name = nullptr;
    long face = 0;
    double size = 0;
    double colour[4] = {0, 0, 0, 1};
    long fixedWidth = 0;
};

// The map is built on first use. Indexing it with a window not yet known adds an entry with the
// defaults (no name, size 0, opaque black), and the attribute getters do this too. Entries are
// keyed by address, so one left behind after its window is freed could be picked up by a new
// window at the same address.
std::map<t_object *, ClientFont> &clientFonts()
{
    static std::map<t_object *, ClientFont> fonts;
    return fonts;
}

// Shared by the client getters: obtains room for n atoms, then lets the callback write them. The
// callback does not run if the arguments are null or the allocation fails, so it may write n atoms
// without checking.
t_zov_err giveAtoms(long *argc, t_atom **argv, long n, const std::function<void(t_atom *)> &fill)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(n, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    fill(*argv);
    return ZOV_ERR_NONE;
}

t_zov_err getClientTarget(t_object *x, t_object *, long *argc, t_atom **argv)
{
    return giveAtoms(argc, argv, 1, [x](t_atom *a) { atom_setobj(a, x); });
}

t_zov_err getIsClient(t_object *, t_object *, long *argc, t_atom **argv)
{
    return giveAtoms(argc, argv, 1, [](t_atom *a) { atom_setlong(a, 1); });
}

t_zov_err getClientName(t_object *x, t_object *, long *argc, t_atom **argv)
{
    t_symbol *name = clientFonts()[x].name;
    // A window whose name was not set reports the empty symbol, so the atom does not carry a null
    // symbol.
    return giveAtoms(argc, argv, 1, [name](t_atom *a) { atom_setsym(a, name ? name : gensym("")); });
}

t_zov_err setClientName(t_object *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    clientFonts()[x].name = atom_getsym(argv);
    return ZOV_ERR_NONE;
}

/* A whole-number font setting of a client window (its face, its fixed-width flag). */
template <long ClientFont::*Field>
t_zov_err getClientLong(t_object *x, t_object *, long *argc, t_atom **argv)
{
    const long value = clientFonts()[x].*Field;
    return giveAtoms(argc, argv, 1, [value](t_atom *a) { atom_setlong(a, value); });
}

// The member pointer picks the field at compile time, so face and fixedWidth share this code while
// each instantiation has its own address to register as a setter.
template <long ClientFont::*Field>
t_zov_err setClientLong(t_object *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    clientFonts()[x].*Field = static_cast<long>(atom_getlong(argv));
    return ZOV_ERR_NONE;
}

t_zov_err getClientSize(t_object *x, t_object *, long *argc, t_atom **argv)
{
    const double size = clientFonts()[x].size;
    return giveAtoms(argc, argv, 1, [size](t_atom *a) { atom_setfloat(a, size); });
}

t_zov_err setClientSize(t_object *x, t_object *, long argc, t_atom *argv)
{
    const double size = argc > 0 && argv ? atom_getfloat(argv) : 0;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well. 0
    // and 1000 are refused, 999.5 is accepted, and a call without arguments counts as 0. A refused
    // value leaves the stored size alone.
    if (!(size > 0 && size < 1000))
        return ZOV_ERR_GENERIC;
    clientFonts()[x].size = size;
    return ZOV_ERR_NONE;
}

t_zov_err getClientColour(t_object *x, t_object *, long *argc, t_atom **argv)
{
    const ClientFont f = clientFonts()[x];
    return giveAtoms(argc, argv, 4, [&f](t_atom *a) {
        for (int i = 0; i < 4; ++i)
            atom_setfloat(a + i, f.colour[i]);
    });
}

t_zov_err setClientColour(t_object *x, t_object *, long argc, t_atom *argv)
{
    // Fewer than four components are refused before anything is stored, so a colour is not left
    // half changed; atoms past the fourth are ignored.
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        clientFonts()[x].colour[i] = atom_getfloat(argv + i);
    return ZOV_ERR_NONE;
}

t_zov_err showFontPanelCommand(t_object *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_atom target;
    atom_setobj(&target, x);
    t_object *fp = fontpanel_getinstance();
    if (fp) {
        // The order matters: setView may clear the target list, so the window is made the target
        // afterwards. The explicit call is also needed when x is already the view, because setView
        // then returns early and would leave other targets in place.
        setView(panel(fp), x);
        zov::app::fontpanelSetTargets(fp, 1, &target);
    }
    zov::app::showFontPanelWindow(false);
    if (rv)
        atom_setlong(rv, 1);
    return ZOV_ERR_NONE;
}

t_zov_err hideFontPanelCommand(t_object *, t_symbol *, long, t_atom *, t_atom *rv)
{
    zov::app::hideFontPanelWindow();
    if (rv)
        atom_setlong(rv, 1);
    return ZOV_ERR_NONE;
}

long alwaysEnabled(t_object *, t_symbol *) { return 1; }

} // namespace

namespace zov::app {

// The first target decides the route for the whole list. If it is a box whose patcher has a
// controller, the change goes through that controller; otherwise the attribute is set on each
// target directly, without checking whether it differs.
long fontpanelSetAttr(t_object *fp, t_symbol *name, long count, t_atom *atoms)
{
    t_fontpanel *x = panel(fp);
    if (!x || x->targets->empty())
        return 0;
    t_object *first = x->targets->front();
    t_object *patcher = isBox(first) ? object_attr_getobj(first, gensym("patcher")) : nullptr;
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (controller) {
        std::vector<t_atom> changing;
        // For boxes with sizes 12, 12 and 14 and a new size of 12, only the third is collected. If
        // none is collected, the function returns before a transaction is opened, so choosing the
        // present font adds no step.
        for (t_object *t : *x->targets)
            if (needsChange(t, name, count, atoms)) {
                t_atom a;
                atom_setobj(&a, t);
                changing.push_back(a);
            }
        if (changing.empty())
            return 0;
        jpatchercontroller_begintransaction_localized(controller, gensym("changefont"));
        jpatchercontroller_setattr(controller, static_cast<long>(changing.size()), changing.data(), name, 0, count,
                                   atoms);
        jpatchercontroller_endtransaction(controller);
        return 1;
    }
    long set = 0;
    for (t_object *t : *x->targets)
        if (t) {
            object_attr_setvalueof(t, name, count, atoms);
            set = 1;
        }
    return set;
}

void fontpanelFollowActiveWindow(t_object *fp)
{
    t_fontpanel *x = panel(fp);
    t_object *zov = zovObject();
    if (!x || !zov)
        return;
    t_object *window = object_attr_getobj(zov, gensym("activewindow"));
    setView(x, window ? static_cast<t_object *>(object_method(window, gensym("getassoc"))) : nullptr);
    // Needed even after setView, which returns without reading when the active window's view is
    // the one already held.
    takeTargetsFromView(x);
}

bool fontpanelFixedWidthOnly(t_object *fp)
{
    t_fontpanel *x = panel(fp);
    t_object *first = x && !x->targets->empty() ? x->targets->front() : nullptr;
    return first && object_attr_getlong(first, gensym("fontpanel_isclientwindow")) &&
           object_attr_getlong(first, gensym("fontpanel_isfixedwidth"));
}

t_dictionary *fontpanelRecent(t_object *fp) { return fp ? panel(fp)->recent : nullptr; }

t_dictionary *fontpanelFavorites(t_object *fp) { return fp ? panel(fp)->favorites : nullptr; }

// Replaces the targets but leaves the view as it is, so the next selection change reported by that
// view replaces them again. A count of 0 clears the list and leaves the window showing what it
// showed.
void fontpanelSetTargets(t_object *fp, long count, t_atom *atoms)
{
    t_fontpanel *x = panel(fp);
    if (!x)
        return;
    x->targets->clear();
    for (long i = 0; i < count; ++i)
        if (t_object *o = static_cast<t_object *>(atom_getobj(atoms + i)))
            x->targets->push_back(o);
    if (count > 0)
        showTargetsInPanel(x);
}

bool fontpanelSelection(t_object *fp, FontPanelSelection &out)
{
    t_fontpanel *x = panel(fp);
    if (!x || x->targets->empty())
        return false;
    // The reset comes after the check for targets, so a false return leaves the caller's structure
    // untouched.
    out = FontPanelSelection{};
    t_object *first = x->targets->front();
    out.name = object_attr_getsym(first, gensym("fontname"));
    out.face = static_cast<long>(object_attr_getlong(first, gensym("fontface")));
    out.size = object_attr_getfloat(first, gensym("fontsize"));
    long count = 0;
    t_atom *atoms = nullptr;
    // With fewer than four atoms the colour keeps the opaque black set by the reset.
    if (object_attr_getvalueof(first, gensym("textcolor"), &count, &atoms) == ZOV_ERR_NONE && count >= 4)
        for (int i = 0; i < 4; ++i)
            out.colour[i] = atom_getfloat(atoms + i);
    if (atoms)
        sysmem_freeptr(atoms);
    out.fixedWidth = object_attr_getlong(first, gensym("fontpanel_isclientwindow")) &&
                     object_attr_getlong(first, gensym("fontpanel_isfixedwidth"));
    // Each later target is compared with the first, not with its neighbour. If one differs in face
    // and another in size, mixed becomes 2 | 4 = 6; at 7 all three bits are set and the rest need
    // not be read.
    for (size_t i = 1; i < x->targets->size() && out.mixed != 7; ++i) {
        t_object *t = (*x->targets)[i];
        if (object_attr_getsym(t, gensym("fontname")) != out.name)
            out.mixed |= 1;
        if (object_attr_getlong(t, gensym("fontface")) != out.face)
            out.mixed |= 2;
        if (object_attr_getfloat(t, gensym("fontsize")) != out.size)
            out.mixed |= 4;
    }
    return true;
}

} // namespace zov::app

extern "C" {

// May be called repeatedly: once the class exists it returns at once. fontpanel_new relies on this
// and calls it every time.
void fontpanel_initclass(void)
{
    if (g_fontpanelClass)
        return;
    t_class *c = class_new("fontpanel", nullptr, zov::asMethod(&fontpanelFreeMethod), sizeof(t_fontpanel), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&fontpanelNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_fontpanelClass = c;
    gensym("fontpanel_isfixedwidth");
}

t_object *fontpanel_new(long count, t_atom *atoms, t_object *view)
{
    fontpanel_initclass();
    if (!g_fontpanelClass)
        return nullptr;
    auto *x = static_cast<t_fontpanel *>(object_alloc(g_fontpanelClass));
    if (!x)
        return nullptr;
    // The vector and the null view must be in place before setView, which reads both.
    x->targets = new std::vector<t_object *>;
    x->view = nullptr;
    x->dragging = 0;
    x->recent = readFonts(kRecentFile);
    x->favorites = readFonts(kFavoriteFile);
    setView(x, view);
    // Targets given by the caller replace those that setView has just read from the view.
    if (count > 0)
        zov::app::fontpanelSetTargets(&x->ob, count, atoms);
    // Attached last, so messages from the application reach a panel whose lists and targets are
    // set up. These messages are how the panel learns of a new active window and of chosen fonts.
    if (t_object *zov = zov::app::zovObject())
        object_attach_byptr_register(x, zov, gensym("nobox"));
    return &x->ob;
}

// Makes the shared panel on first use, without a view or targets; these come with the next
// "activewindow" change or a call to fontpanelFollowActiveWindow. A failed creation returns null
// and is tried again on the next call.
t_object *fontpanel_getinstance(void)
{
    if (!g_fontpanel)
        g_fontpanel = panel(fontpanel_new(0, nullptr, nullptr));
    return g_fontpanel ? &g_fontpanel->ob : nullptr;
}

void fontpanel_free(t_object *x)
{
    if (x)
        object_free(x);
}

// Tests the global directly instead of calling fontpanel_getinstance, so quitting does not create
// a panel just to save it. If none was made, the font files are not written. The panel itself is
// not freed here.
void fontpanel_shutdown(void)
{
    zov::app::deleteFontPanelWindow();
    if (!g_fontpanel)
        return;
    writeFonts(g_fontpanel->recent, kRecentFile);
    writeFonts(g_fontpanel->favorites, kFavoriteFile);
}

void fontpanel_refresh(void)
{
    if (g_fontpanel)
        showTargetsInPanel(g_fontpanel);
}

t_dictionary *fontpanel_getrecent(void)
{
    t_object *x = fontpanel_getinstance();
    return x ? panel(x)->recent : nullptr;
}

t_dictionary *fontpanel_getfavorites(void)
{
    t_object *x = fontpanel_getinstance();
    return x ? panel(x)->favorites : nullptr;
}

void fontpanel_addrecent(t_symbol *name) { addName(fontpanel_getrecent(), name); }

void fontpanel_addfavorite(t_symbol *name) { addName(fontpanel_getfavorites(), name); }

void fontpanel_clientwindow_initclass(t_class *c)
{
    if (!c)
        return;
    using zov::asMethod;
    // For the two attributes registered without a setter: the window itself as target, and the
    // constant 1 that setView looks for when it decides whether to accept a window.
    const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    class_addattr(c, attribute_new("fonttarget", gensym("object"), readOnly, asMethod(&getClientTarget), nullptr));
    class_addattr(c, attribute_new("fontname", gensym("symbol"), 0, asMethod(&getClientName), asMethod(&setClientName)));
    class_addattr(c, attribute_new("fontface", gensym("char"), 0, asMethod(&getClientLong<&ClientFont::face>),
                                   asMethod(&setClientLong<&ClientFont::face>)));
    class_addattr(c, attribute_new("fontsize", gensym("float64"), 0, asMethod(&getClientSize), asMethod(&setClientSize)));
    class_addattr(c, attribute_new("fontcolor", gensym("float64"), 0, asMethod(&getClientColour),
                                   asMethod(&setClientColour)));
    class_addattr(c, attribute_new("fontpanel_isclientwindow", gensym("char"), readOnly, asMethod(&getIsClient), nullptr));
    class_addattr(c, attribute_new("fontpanel_isfixedwidth", gensym("char"), 0, asMethod(&getClientLong<&ClientFont::fixedWidth>),
                                   asMethod(&setClientLong<&ClientFont::fixedWidth>)));
    class_addcommand(c, asMethod(&showFontPanelCommand), asMethod(&alwaysEnabled), nullptr, "showfontpanel");
    class_addcommand(c, asMethod(&hideFontPanelCommand), asMethod(&alwaysEnabled), nullptr, "hidefontpanel");
}

// Stores a client's font without going through its attributes. A size outside the open range 0 to
// 1000 keeps the previous size while the name and face are still taken, so passing 0 changes only
// those two.
void fontpanel_clientwindow_setfontinfo(t_object *window, t_symbol *name, long face, double size)
{
    if (!window)
        return;
    ClientFont &f = clientFonts()[window];
    f.name = name;
    f.face = face;
    if (size > 0 && size < 1000)
        f.size = size;
    // The panel window is refreshed only when this window is its sole target. The global is used
    // directly so that storing a font does not create the panel.
    if (g_fontpanel && g_fontpanel->targets->size() == 1 && g_fontpanel->targets->front() == window)
        showTargetsInPanel(g_fontpanel);
}

void fontpanel_clientwindow_getfontinfo(t_object *window, t_symbol **name, double *size, long *face)
{
    // Looks the window up with find rather than indexing, so asking about an unknown window adds
    // no entry. Such a window, or null, gives a null name, size 0 and face 0; each output pointer
    // may be null.
    const auto found = window ? clientFonts().find(window) : clientFonts().end();
    const bool known = found != clientFonts().end();
    if (name)
        *name = known ? found->second.name : nullptr;
    if (size)
        *size = known ? found->second.size : 0.0;
    if (face)
        *face = known ? found->second.face : 0;
}

void fontpanel_clientwindow_forget(t_object *window) { clientFonts().erase(window); }

// A null name takes the fallback too, and if there is no default font either, the result is the
// empty symbol, not null.
t_symbol *fontpanel_enforce_fixedwidth(t_symbol *name)
{
    if (name && jfont_isfixedwidth(name->s_name))
        return name;
    const char *fallback = jfont_get_default_fixedwidth_name();
    return gensym(fallback ? fallback : "");
}

} // extern "C"
