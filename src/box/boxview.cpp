/* The box-view record and its eight settings. The settings are instance attributes whose
   getters and setters find the record in the box's store, so that any class whose object says
   it can display a view gets them without fields of its own, and saved boxes keep the keys
   they always had. Values from files are checked here: a setting of the wrong kind, a
   non-finite offset or a background mode outside 0 to 2 is ignored and the current value
   stays.

   The size exchange keeps four sizes (view and plain, patching and presentation), -1 until
   recorded: switching the view on gives the box the view size the user left (or the object's
   default size the first time), switching it off gives back the plain size. */
#include "box/boxview.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxinternal.h"
#include "box/boxseams.h"
#include "data/dictionary.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/notify.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/translationlookup.h"

// One record belongs to one box and is found through the box's store by recordOf. The object
// header comes first, so a pointer to the record can be cast to t_object and back.
struct _jboxview {
    t_object v_ob;
    t_jbox *v_box;
    // These two keep the box's grow and draw-in-last flags as they were when the record was made.
    // They are written back to the box when the view is switched off.
    char v_savedgrowboth;
    char v_saveddrawinlast;
    signed char v_viewvisibility;
    /* outer view -> the contained view made for it; the views are the record's to free. */
    std::vector<std::pair<t_object *, t_object *>> *v_views;
    // The scroll position of the contained views. A change must also be sent to those views, which
    // setOffsetOf does.
    t_pt v_offset;
    char v_dragging;
    // Pointer position at the previous drag step. Each step adds only the movement since then, so
    // it must be renewed after every step.
    t_pt v_lastdrag;
    signed char v_lockeddragscroll;
    signed char v_clickthrough;
    signed char v_enablehscroll;
    signed char v_enablevscroll;
    signed char v_bgmode;
    signed char v_border;
    // The view sizes are filled when the box leaves the view, and the plain sizes when it enters
    // it. A width or height of -1 means not recorded.
    t_size v_viewpatching;
    t_size v_viewpresentation;
    t_size v_plainpatching;
    t_size v_plainpresentation;
    /* The defaults this box's settings started from: a setting at its default is not written. */
    signed char v_defaultvisibility;
    signed char v_defaultbgmode;
};

namespace {

// Null until jboxview_init has registered the class. jboxview_new refuses to make a record while
// it is null.
t_class *g_jboxview = nullptr;

// gensym gives one pointer for one text, so the code compares names by pointer. Keeping the
// symbols here also avoids looking each one up again on every attribute access.
struct ViewNames {
    t_symbol *jboxview = gensym("jboxview");
    t_symbol *cached = gensym("cached_jboxview_attributes");
    t_symbol *notify_presentation = gensym("notify_presentation");
    t_symbol *viewvisibility = gensym("viewvisibility");
    t_symbol *offset = gensym("offset");
    t_symbol *lockeddragscroll = gensym("lockeddragscroll");
    t_symbol *clickthrough = gensym("clickthrough");
    t_symbol *enablehscroll = gensym("enablehscroll");
    t_symbol *enablevscroll = gensym("enablevscroll");
    t_symbol *bgmode = gensym("bgmode");
    t_symbol *border = gensym("border");
    t_symbol *updateoffset = gensym("updateoffset");
    t_symbol *zoomfactor = gensym("zoomfactor");
    t_symbol *presentation = gensym("presentation");
    t_symbol *vsttilde = gensym("vst~");
};

const ViewNames &vn()
{
    // Built on the first call rather than at program load, so that gensym does not run during
    // static initialisation.
    static const ViewNames n;
    return n;
}

/* The eight settings in their fixed order (enabling, saving, restoring). */
const std::vector<t_symbol *> &settingNames()
{
    static const std::vector<t_symbol *> all{vn().viewvisibility, vn().offset,        vn().lockeddragscroll,
                                             vn().clickthrough,   vn().enablehscroll, vn().enablevscroll,
                                             vn().bgmode,         vn().border};
    return all;
}

constexpr t_size kUnrecorded{-1, -1};

// A size counts only when both sides differ from -1, so {300, -1} is still unrecorded.
bool recorded(const t_size &s) { return s.width != -1 && s.height != -1; }

// Gives null for a null box and for a box that has no record yet. Callers test the result instead
// of testing the box first.
t_jboxview *recordOf(void *box)
{
    t_object *found = nullptr;
    if (!box || object_obex_lookup(box, vn().jboxview, &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_jboxview *>(found);
}

/* Who answers a question of the box's object: the box when it answers itself (a subpatcher box
   is its own object while its object is the patcher it shows), else its object. */
t_object *questionReceiver(t_jbox *b, t_symbol *question)
{
    if (zgetfn(&b->b_ob, question))
        return &b->b_ob;
    t_object *o = jbox_getobject(b);
    return o && o != &b->b_ob && zgetfn(o, question) ? o : nullptr;
}

// The answer comes back in a pointer-sized return value and is read as an integer. Nobody to ask
// counts as the answer 0.
long ask(t_object *receiver, t_symbol *question)
{
    return receiver ? reinterpret_cast<t_atom_long>(object_method(receiver, question)) : 0;
}

t_object *objectOf(t_jbox *b)
{
    t_object *o = jbox_getobject(b);
    return o ? o : &b->b_ob;
}

bool holdsClass(t_jbox *b, t_symbol *name) { return object_classname(objectOf(b)) == name; }

// The method is called through its real signature so that the two offsets travel as doubles. A
// null view, or one without this message, is skipped.
void updateOffsetOf(t_object *view, t_pt offset)
{
    using UpdateOffset = void (*)(t_object *, double, double);
    if (method m = view ? zgetfn(view, vn().updateoffset) : nullptr)
        reinterpret_cast<UpdateOffset>(reinterpret_cast<void (*)()>(m))(view, offset.x, offset.y);
}

/* A copy: a contained view's answer may change the table. */
std::vector<std::pair<t_object *, t_object *>> viewsOf(const t_jboxview *x)
{
    return x && x->v_views ? *x->v_views : std::vector<std::pair<t_object *, t_object *>>();
}

// Accepts a null record, so callers can pass the result of recordOf directly. Null means that no
// contained view was made for this outer view.
t_object *containedFor(const t_jboxview *x, t_object *outer)
{
    if (!x || !x->v_views)
        return nullptr;
    for (const auto &[o, inner] : *x->v_views)
        if (o == outer)
            return inner;
    return nullptr;
}

/* One number from a setting's atoms: a finite long or float, else nothing. */
bool numberFrom(long argc, t_atom *argv, double &out)
{
    // Only the first atom is read, and out is left untouched on failure. A long 3 gives 3.0, while
    // a symbol, a NaN or an infinity is refused.
    if (argc < 1 || !argv)
        return false;
    const long type = atom_gettype(argv);
    if (type == ATOM_LONG) {
        out = static_cast<double>(atom_getlong(argv));
        return true;
    }
    if (type != ATOM_FLOAT || !std::isfinite(atom_getfloat(argv)))
        return false;
    out = atom_getfloat(argv);
    return true;
}

// An empty list passes this test, so the caller must check the count itself.
bool onlyNumbers(long argc, const t_atom *argv)
{
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT)
            return false;
    return true;
}

// Maps a setting name to its one-byte field. The offset is not among them, because it holds two
// doubles, so the getter and setter must deal with it before calling this.
signed char *flagField(t_jboxview *x, t_symbol *name)
{
    const ViewNames &n = vn();
    if (name == n.viewvisibility)
        return &x->v_viewvisibility;
    if (name == n.lockeddragscroll)
        return &x->v_lockeddragscroll;
    if (name == n.clickthrough)
        return &x->v_clickthrough;
    if (name == n.enablehscroll)
        return &x->v_enablehscroll;
    if (name == n.enablevscroll)
        return &x->v_enablevscroll;
    if (name == n.bgmode)
        return &x->v_bgmode;
    if (name == n.border)
        return &x->v_border;
    return nullptr;
}

// Asks the attribute object for its own name. The shared getter and setter use it to tell which
// setting they were called for.
t_symbol *attributeName(void *attr) { return attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr; }

// One getter serves all the settings. The attribute passed in names the setting, and the box leads
// to the record that holds the value.
t_zov_err getSetting(t_jbox *b, void *attr, long *argc, t_atom **argv)
{
    t_jboxview *x = recordOf(b);
    t_symbol *name = attributeName(attr);
    if (!x || !name)
        return ZOV_ERR_GENERIC;
    if (name == vn().offset) {
        char allocated = 0;
        // Room for two atoms is needed, since the offset is answered as x followed by y.
        if (atom_alloc_array(2, argc, argv, &allocated) != ZOV_ERR_NONE)
            return ZOV_ERR_GENERIC;
        atom_setfloat(*argv, x->v_offset.x);
        atom_setfloat(*argv + 1, x->v_offset.y);
        *argc = 2;
        return ZOV_ERR_NONE;
    }
    signed char *field = flagField(x, name);
    char allocated = 0;
    // An unknown name stops the test before anything is allocated.
    if (!field || atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, *field);
    return ZOV_ERR_NONE;
}

// The new offset is stored before the views are told, so a view that asks for it while handling
// the message gets the new value.
void setOffsetOf(t_jboxview *x, t_pt offset)
{
    x->v_offset = offset;
    for (const auto &v : viewsOf(x))
        updateOffsetOf(v.second, offset);
}

// The shared setter behind all the settings. It returns an error and leaves the record as it was
// when the value cannot be used.
t_zov_err setSetting(t_jbox *b, void *attr, long argc, t_atom *argv)
{
    t_jboxview *x = recordOf(b);
    t_symbol *name = attributeName(attr);
    if (!x || !name)
        return ZOV_ERR_GENERIC;
    if (name == vn().offset) {
        double ox = 0, oy = 0;
        // Both numbers go into locals first, so a good x followed by a bad y changes nothing.
        // Exactly two atoms are required.
        if (argc != 2 || !numberFrom(1, argv, ox) || !numberFrom(1, argv + 1, oy))
            return ZOV_ERR_GENERIC;
        setOffsetOf(x, {ox, oy});
        return ZOV_ERR_NONE;
    }
    signed char *field = flagField(x, name);
    double value = 0;
    if (!field || !numberFrom(argc, argv, value))
        return ZOV_ERR_GENERIC;
    // The range is tested before the fraction is dropped: 1.7 is stored as 1, but 2.5 and -0.5 are
    // refused. The other settings are flags, so any non-zero number, such as 0.3 or -1, is stored
    // as 1.
    if (name == vn().bgmode) {
        if (value < 0 || value > 2)
            return ZOV_ERR_GENERIC;
        *field = static_cast<signed char>(value);
    } else {
        *field = value != 0 ? 1 : 0;
    }
    return ZOV_ERR_NONE;
}

// The value is given as text and parsed into atoms, so text containing spaces must be passed
// through quoted first or it would split into several atoms.
void setAttributeAttribute(t_jbox *b, t_symbol *name, const char *key, t_symbol *type, const std::string &value)
{
    object_attr_addattr_parse(&b->b_ob, name->s_name, key, type, 0, value.c_str());
}

std::string quoted(const char *text) { return "\"" + std::string(text) + "\""; }

/* Adds one setting to the box instance with its inspector description. */
void addSetting(t_jbox *b, t_symbol *name, const char *type, const std::string &defaults, const char *label,
                const char *category, const char *style, bool hidden)
{
    // A class that keeps a setting as its own attribute keeps it.
    if (class_attr_get(object_class(&b->b_ob), name))
        return;
    // The attribute is created with the shared getter and setter and attached to this box
    // instance, not to its class. It has no storage of its own; the value lives in the record.
    t_object *attr = attribute_new(name->s_name, gensym(type), 0, zov::asMethod(&getSetting), zov::asMethod(&setSetting));
    if (!attr || object_addattr(&b->b_ob, attr) != ZOV_ERR_NONE)
        return;
    // The offset is the one setting with two values. Its size is declared here, and its default
    // below is parsed as a list of atoms instead of a single long.
    if (name == vn().offset)
        object_attr_addattr_parse(&b->b_ob, name->s_name, "size", gensym("long"), 0, "2");
    setAttributeAttribute(b, name, "default", gensym(name == vn().offset ? "atom" : "long"), defaults);
    setAttributeAttribute(b, name, "label", gensym("symbol"), quoted(str_tr(label)));
    setAttributeAttribute(b, name, "category", gensym("symbol"), category);
    setAttributeAttribute(b, name, "save", gensym("long"), "1");
    if (style)
        setAttributeAttribute(b, name, "style", gensym("symbol"), style);
    // A hidden setting still exists and can be read, set and saved; it is only kept out of sight.
    if (hidden)
        object_attr_setinvisible(&b->b_ob, name, 1);
}

/* jboxview_add_containedviewattrs: the eight settings with the per-box variations. */
void addContainedViewAttributes(t_jbox *b, const t_jboxview *x)
{
    // The attributes differ by what the box holds. A vst~ box gets other wording and fewer
    // settings, and a bpatcher hides the visibility switch.
    const ViewNames &n = vn();
    const bool plugin = holdsClass(b, n.vsttilde);
    const bool subpatcher = isbpatcher(&b->b_ob) != 0;
    // The default written here comes from the record, so the record's visibility must be set
    // before this function runs.
    addSetting(b, n.viewvisibility, "char", std::to_string(x->v_viewvisibility),
               plugin ? "Show Controls in Patcher" : "Show View in Patcher", "Appearance", "onoff", subpatcher);
    addSetting(b, n.offset, "float64", "0. 0.", "Offset", "Appearance", nullptr, false);
    addSetting(b, n.clickthrough, "char", "0", "Click-through", "Behavior", "onoff", plugin);
    // A vst~ box does not get these three at all. Code that walks the list of settings therefore
    // checks that the attribute exists before using it.
    if (!plugin) {
        addSetting(b, n.lockeddragscroll, "char", "0", "Enable Drag-Scrolling when Locked", "Behavior", "onoff", false);
        addSetting(b, n.enablehscroll, "char", "0", "Enable Horizontal Scrollbar", "Behavior", "onoff", false);
        addSetting(b, n.enablevscroll, "char", "0", "Enable Vertical Scrollbar", "Behavior", "onoff", false);
    }
    addSetting(b, n.bgmode, "char", x->v_bgmode ? "1" : "0", "Background Mode", "Appearance", "enumindex", plugin);
    const std::string modes = quoted(str_tr("Transparent")) + " " + quoted(str_tr("Patcher Background Color")) + " " +
                              quoted(str_tr("Override Background Color"));
    // The position of a label is the value it stands for: 0 is transparent, 1 the patcher's
    // background colour, 2 the override colour. Reordering them would change the meaning of saved
    // values.
    setAttributeAttribute(b, n.bgmode, "enumvals", gensym("atom"), modes);
    addSetting(b, n.border, "char", "0", "Border", "Appearance", "onoff", false);
    object_attr_addattr_parse(&b->b_ob, "border", "paint", gensym("long"), 0, "1");
}

void *jboxview_new(t_symbol *, long argc, t_atom *argv)
{
    // The box arrives as an object in the first atom; without it no record is made.
    auto *b = argc > 0 && argv ? static_cast<t_jbox *>(atom_getobj(argv)) : nullptr;
    if (!b || !g_jboxview)
        return nullptr;
    auto *x = static_cast<t_jboxview *>(object_alloc(g_jboxview));
    if (!x)
        return nullptr;
    x->v_box = b;
    // Taken now, before showing a view can change them, so that switching the view off can restore
    // the originals.
    x->v_savedgrowboth = b->b_growboth;
    x->v_saveddrawinlast = b->b_drawinlast;
    t_symbol *defaultvisibility = gensym("defaultvisibility");
    t_symbol *isazvdtilde = gensym("isazvdtilde");
    // The starting visibility and background mode are the object's own answers, with any non-zero
    // answer taken as 1. An object that does not know the question starts at 0.
    x->v_viewvisibility = ask(questionReceiver(b, defaultvisibility), defaultvisibility) ? 1 : 0;
    x->v_bgmode = ask(questionReceiver(b, isazvdtilde), isazvdtilde) ? 1 : 0;
    // Remembered separately because the current values may change later, and saving compares the
    // two.
    x->v_defaultvisibility = x->v_viewvisibility;
    x->v_defaultbgmode = x->v_bgmode;
    // object_alloc works from a runtime class and runs no C++ constructors. The vector is
    // therefore created by hand here and deleted by hand in jboxview_free.
    x->v_views = new std::vector<std::pair<t_object *, t_object *>>();
    x->v_offset = {0, 0};
    x->v_dragging = 0;
    x->v_lastdrag = {0, 0};
    x->v_lockeddragscroll = x->v_clickthrough = x->v_enablehscroll = x->v_enablevscroll = x->v_border = 0;
    x->v_viewpatching = x->v_viewpresentation = x->v_plainpatching = x->v_plainpresentation = kUnrecorded;
    // Comes last because it reads the starting visibility and mode. The record is not in the box's
    // store yet, so it is passed directly instead of being looked up.
    addContainedViewAttributes(b, x);
    return x;
}

void freeViewsOf(t_jboxview *x)
{
    if (!x || !x->v_views)
        return;
    // The table is emptied before any view is freed, so a call that comes back in during the
    // freeing finds no entry for a view that is going away.
    auto views = std::move(*x->v_views);
    x->v_views->clear();
    for (const auto &[outer, inner] : views) {
        // Detach first, so that the record no longer hears from the outer view once its contained
        // view is gone.
        object_detach_byptr(x, outer);
        object_free(inner);
    }
}

// Run by object_free on the record. The views go first, since the table that lists them is deleted
// next.
void jboxview_free(t_jboxview *x)
{
    freeViewsOf(x);
    delete x->v_views;
    x->v_views = nullptr;
}

void setRectSize(t_jbox *b, bool presentation, double width, double height)
{
    // The current rectangle is read first so that only the size changes and the position stays.
    t_rect r{};
    if (presentation)
        jbox_get_presentation_rect(&b->b_ob, &r);
    else
        jbox_get_patching_rect(&b->b_ob, &r);
    r.width = width;
    r.height = height;
    if (presentation)
        jbox_set_presentation_rect(&b->b_ob, &r);
    else
        jbox_set_patching_rect(&b->b_ob, &r);
}

t_size currentSize(t_jbox *b, bool presentation)
{
    t_rect r{};
    if (presentation)
        jbox_get_presentation_rect(&b->b_ob, &r);
    else
        jbox_get_patching_rect(&b->b_ob, &r);
    return {r.width, r.height};
}

/* One side (patching or presentation) of the exchange: keep the size the box leaves, take the
   size it goes to when recorded. Going to a plain size never recorded keeps the width and
   lets the box settle its height. */
void exchange(t_jbox *b, bool presentation, t_size &leaving, const t_size &going, bool toView)
{
    // Example: a 100 by 20 box enters a view recorded as 300 by 200. The plain size becomes 100 by
    // 20 and the box 300 by 200. If the user stretches it to 400 by 250 and switches off, the view
    // size becomes 400 by 250 and the box returns to 100 by 20.
    const t_size now = currentSize(b, presentation);
    leaving = now;
    // When entering a view that has no recorded size, neither branch runs and the box keeps its
    // size. When leaving to an unrecorded plain size, a width of 400 is kept and the height is set
    // to 0.
    if (recorded(going))
        setRectSize(b, presentation, going.width, going.height);
    else if (!toView)
        setRectSize(b, presentation, now.width, 0);
}

void showClue(t_pt offset)
{
    char text[256];
    // The offset is cut toward zero for display only, so -3.7 is shown as -3 while the stored
    // value keeps its fraction.
    zov::snprintf_tr(text, sizeof text, "X Offset %ld, Y Offset %ld", static_cast<long>(std::trunc(offset.x)),
                     static_cast<long>(std::trunc(offset.y)));
    zov::box::boxServices().writeClue(str_tr("Move bpatcher Contents"), text);
}

// The box must be able to display a view and must already have a contained view for this outer
// view. Otherwise there is nothing to scroll.
bool dragAllowed(t_jbox *b, t_object *outer)
{
    return jboxview_can_display_containingview(b) && jboxview_find_containedview(b, outer);
}

long wantsUnlockedInteraction(t_jbox *b, t_object *outer, t_pt, long modifiers)
{
    // Both low modifier bits must be set, and higher bits do not matter: 7 passes, 1 does not.
    // jboxview_mousedown tests the same bits, so the two must change together.
    return (modifiers & 3) == 3 && dragAllowed(b, outer) ? 1 : 0;
}

} // namespace

extern "C" {

void jboxview_init(void)
{
    // Makes repeated calls harmless; jbox_init_jboxview calls this each time it makes a record.
    if (g_jboxview)
        return;
    t_class *c = class_new("jboxview", zov::asMethod(&jboxview_new), zov::asMethod(&jboxview_free), sizeof(t_jboxview),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&jboxview_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set only after registration, so a class that could not be created leaves this null and a
    // later call tries again.
    g_jboxview = c;
    (void)vn();
    (void)settingNames();
}

void jbox_init_jboxview(t_jbox *b)
{
    if (!b)
        return;
    jboxview_init();
    // The box travels as the single argument of the new record, where jboxview_new picks it up.
    t_atom a = zov::objectAtom(b);
    auto *x = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jboxview"), 1, &a));
    // Until this succeeds recordOf finds nothing, so the getters and setters of the new attributes
    // fail. freeBoxView takes the record out again and frees it.
    if (x)
        object_obex_storeflags(b, vn().jboxview, x, OBJ_FLAG_REF);
}

t_jboxview *jbox_get_jboxview(t_jbox *b) { return recordOf(b); }

long jboxview_can_display_containingview(t_jbox *b)
{
    if (!b)
        return 0;
    t_symbol *candisplayview = gensym("candisplayview");
    const long answer = ask(questionReceiver(b, candisplayview), candisplayview);
    // The record is made on demand, the first time the object says that it can display a view.
    // Asking this question can therefore add attributes to the box.
    if (answer && !recordOf(b))
        jbox_init_jboxview(b);
    return answer;
}

long jboxview_display_containingview(t_jbox *b)
{
    if (!jboxview_can_display_containingview(b))
        return 0;
    // Visibility is read through the attribute rather than from the record, so a class that keeps
    // this setting as its own attribute is respected.
    return recordOf(b) && object_attr_getlong(&b->b_ob, vn().viewvisibility) == 1 ? 1 : 0;
}

void jboxview_enable_containedviewattrs(t_jbox *b, long on)
{
    if (!b)
        return;
    // Settings that this box was never given are skipped.
    for (t_symbol *name : settingNames())
        if (object_attr_get(&b->b_ob, name))
            object_attr_setdisabled(&b->b_ob, name, on ? 0 : 1);
    // The visibility switch stays usable in both cases. Otherwise a hidden view could not be
    // switched on again.
    object_attr_setdisabled(&b->b_ob, vn().viewvisibility, 0);
}

void jboxview_dictionary_appendattributes(t_jbox *b, t_dictionary *d)
{
    const t_jboxview *x = recordOf(b);
    if (!x || !d)
        return;
    for (t_symbol *name : settingNames()) {
        // The record's own settings only (a class keeping one saves it itself), and only away
        // from their defaults, so that files written before keep their bytes.
        if (!object_attr_get(&b->b_ob, name) || class_attr_get(object_class(&b->b_ob), name))
            continue;
        bool atDefault = false;
        // The offset is at its default only when both parts are 0. Visibility and background mode
        // are compared with the starting values of this box, and the remaining flags with 0.
        if (name == vn().offset)
            atDefault = x->v_offset.x == 0 && x->v_offset.y == 0;
        else if (name == vn().viewvisibility)
            atDefault = x->v_viewvisibility == x->v_defaultvisibility;
        else if (name == vn().bgmode)
            atDefault = x->v_bgmode == x->v_defaultbgmode;
        else
            atDefault = *flagField(const_cast<t_jboxview *>(x), name) == 0;
        if (!atDefault)
            dictionary_appendattribute(d, name, name, &b->b_ob);
    }
}

// Sets the values from a saved box aside until the attributes can take them;
// jboxview_restorejboxviewattributes applies them later.
void jboxview_cachejboxviewattributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    t_dictionary *cache = dictionary_new();
    if (!cache)
        return;
    long kept = 0;
    for (t_symbol *name : settingNames()) {
        long argc = 0;
        t_atom *argv = nullptr;
        // Settings are numbers: a value holding a dictionary or any other object is left out
        // (the cache would share what the box dictionary owns).
        if (dictionary_getatoms(d, name, &argc, &argv) != ZOV_ERR_NONE || argc < 1 || !onlyNumbers(argc, argv))
            continue;
        dictionary_appendatoms(cache, name, argc, argv);
        ++kept;
    }
    // A cache with at least one value is kept in the box's store until the restore. An empty one
    // is freed at once, so the store holds no useless entry.
    if (kept)
        object_obex_store(b, vn().cached, &cache->ob);
    else
        object_free(cache);
}

void jboxview_restorejboxviewattributes(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x)
        return;
    t_object *found = nullptr;
    if (object_obex_lookup(b, vn().cached, &found) == ZOV_ERR_NONE && found) {
        auto *cache = reinterpret_cast<t_dictionary *>(found);
        for (t_symbol *name : settingNames()) {
            long argc = 0;
            t_atom *argv = nullptr;
            // Values go through the attribute and so through the checks of its setter. A setting
            // this box does not have, such as a scrollbar on vst~, is dropped.
            if (object_attr_get(&b->b_ob, name) &&
                dictionary_getatoms(cache, name, &argc, &argv) == ZOV_ERR_NONE && argc > 0)
                object_attr_setvalueof(b, name, argc, argv);
        }
        // Taken out of the store before it is freed, so the store never keeps a pointer to a freed
        // dictionary. The cache is thus used once.
        object_obex_chuck(b, vn().cached);
        object_free(found);
    }
    // Runs even when nothing was cached, so that the enabled state matches the visibility either
    // way.
    jboxview_enable_containedviewattrs(b, jboxview_display_containingview(b));
}

// Call this after the visibility has changed: it reads the new state and then swaps the sizes. The
// size of the box at this moment is recorded as the size of the state being left.
void jboxview_viewvisibilitychanged(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x)
        return;
    const bool shown = jboxview_display_containingview(b) != 0;
    if (shown) {
        const t_size &vp = x->v_viewpatching, &vq = x->v_viewpresentation;
        // The object is asked only while neither view size is recorded, so a size the user left is
        // not overwritten. It writes its answer through the two pointers; if it writes nothing,
        // both stay at -1 and the box keeps its size.
        if (vp.width == -1 && vp.height == -1 && vq.width == -1 && vq.height == -1) {
            if (t_object *o = questionReceiver(b, gensym("boxview_getdefaultsize")))
                object_method(o, gensym("boxview_getdefaultsize"), &x->v_viewpatching, &x->v_viewpresentation);
        }
        // Patching and presentation are exchanged separately, because a box has its own rectangle
        // in each.
        exchange(b, false, x->v_plainpatching, x->v_viewpatching, true);
        exchange(b, true, x->v_plainpresentation, x->v_viewpresentation, true);
    } else {
        // The flags go back before the sizes, so the plain size is applied with the box's original
        // grow setting.
        b->b_growboth = x->v_savedgrowboth;
        b->b_drawinlast = x->v_saveddrawinlast;
        exchange(b, false, x->v_viewpatching, x->v_plainpatching, false);
        exchange(b, true, x->v_viewpresentation, x->v_plainpresentation, false);
    }
    jboxview_enable_containedviewattrs(b, shown);
}

void jboxview_notifybgcolor(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x)
        return;
    t_object *o = jbox_getobject(b);
    if (o && jboxview_display_containingview(b)) {
        t_object *shown = nullptr;
        // Finds the patcher to redraw: the object itself if it is one, the box's subpatcher if the
        // box is its own object, or else what the object answers to subpatcher.
        if (object_classname(o) == gensym("jpatcher"))
            shown = o;
        else if (o == &b->b_ob)
            shown = jbox_subpatcher(b, nullptr, 0, nullptr);
        else if (zgetfn(o, gensym("subpatcher")))
            shown = static_cast<t_object *>(object_method(o, gensym("subpatcher"), nullptr, nullptr));
        if (shown)
            object_notify(shown, gensym("redraw"), nullptr);
    }
    // The box's own background colour matters only in mode 2, so the attribute is disabled in
    // modes 0 and 1.
    object_attr_setdisabled(&b->b_ob, gensym("bgcolor"), x->v_bgmode == 2 ? 0 : 1);
}

void jboxview_clearsizecache(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x || !jboxview_can_display_containingview(b))
        return;
    // With the sizes forgotten, the next time the view is switched on the object is asked for its
    // default size again.
    x->v_viewpatching = x->v_viewpresentation = x->v_plainpatching = x->v_plainpresentation = kUnrecorded;
}

// Makes or reuses the contained view for one outer view and then brings it up to date. Calling it
// again for the same outer view makes no second view, only repeats the set-up.
void jboxview_internal_newpatcherview(t_jbox *b, t_object *outer)
{
    if (!outer || !jboxview_display_containingview(b))
        return;
    t_jboxview *x = recordOf(b);
    t_object *inner = containedFor(x, outer);
    if (!inner) {
        if (t_object *o = questionReceiver(b, gensym("getboxview")))
            inner = static_cast<t_object *>(object_method(o, gensym("getboxview")));
        // With no view to show, the box is asked to fix its width, if it knows how, and nothing is
        // recorded.
        if (!inner) {
            if (zgetfn(&b->b_ob, gensym("bfixwidth")))
                object_method(&b->b_ob, gensym("bfixwidth"));
            return;
        }
        // Attaching lets jboxview_notify hear of changes in the outer view. Each attach is matched
        // by a detach when the pair is removed.
        object_attach_byptr(x, outer);
        x->v_views->emplace_back(outer, inner);
    }
    // The contained view starts with the outer view's zoom; later changes reach it through
    // jboxview_notify. A zoom of 0 or less is not passed on.
    const double zoom = object_attr_getfloat(outer, vn().zoomfactor);
    object_attr_setlong(inner, gensym("locked"), 1);
    object_attr_setchar(inner, vn().enablehscroll, x->v_enablehscroll);
    object_attr_setchar(inner, vn().enablevscroll, x->v_enablevscroll);
    if (zoom > 0)
        object_attr_setfloat(inner, vn().zoomfactor, zoom);
    // The contained view hands back its component through the pointer, and the outer view is told
    // to place it for this box. It stays null if there is none, and then this step is skipped.
    void *component = nullptr;
    object_method(inner, gensym("patchercomponent"), &component);
    if (component)
        object_method(outer, gensym("setcontainedcomponent"), b, component);
    updateOffsetOf(inner, x->v_offset);
    // The object learns whether the outer view is in presentation mode, now and again whenever
    // that changes.
    if (t_object *o = questionReceiver(b, vn().notify_presentation))
        object_method(o, vn().notify_presentation, object_attr_getlong(outer, vn().presentation), inner);
    if (object_attr_getobj(inner, gensym("patcher")))
        jboxview_updatescrollbars(b);
}

t_object *jboxview_find_containedview(t_jbox *b, t_object *outer) { return containedFor(recordOf(b), outer); }

void jboxview_updatescrollbars(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x || !jboxview_display_containingview(b))
        return;
    // Both scrollbar flags are pushed to each contained view, since the views hold their own
    // copies.
    for (const auto &v : viewsOf(x)) {
        object_attr_setchar(v.second, vn().enablehscroll, x->v_enablehscroll);
        object_attr_setchar(v.second, vn().enablevscroll, x->v_enablevscroll);
    }
}

void jboxview_freepatcherview(t_jbox *b, t_object *outer)
{
    t_jboxview *x = recordOf(b);
    t_object *inner = containedFor(x, outer);
    // An outer view that has no contained view, including one already removed, ends here, so a
    // second call does nothing.
    if (!inner || !jboxview_can_display_containingview(b))
        return;
    // Some views sit in a holder, which is released while the view still exists.
    if (zgetfn(inner, gensym("getholder"))) {
        t_object *holder = nullptr;
        object_method(inner, gensym("getholder"), &holder);
        if (holder)
            object_method(holder, gensym("release"));
    }
    // The pair leaves the table before the view is freed, so no lookup can return a freed view.
    // The loop stops right after the erase, because erasing invalidates the iterator.
    auto &views = *x->v_views;
    for (auto at = views.begin(); at != views.end(); ++at)
        if (at->first == outer) {
            views.erase(at);
            break;
        }
    object_detach_byptr(x, outer);
    object_free(inner);
}

void jboxview_mousedown(t_jbox *b, t_object *outer, t_pt pt, long modifiers)
{
    t_jboxview *x = recordOf(b);
    if (!x || (modifiers & 3) != 3 || !dragAllowed(b, outer))
        return;
    // In an unlocked outer view the modifiers are enough to start a drag. In a locked one the
    // drag-scrolling setting must also be on.
    if (zov::box::boxServices().viewIsLocked(outer) && !object_attr_getlong(&b->b_ob, vn().lockeddragscroll))
        return;
    // The start point must be set before the first drag step, which measures its movement from
    // here.
    x->v_lastdrag = pt;
    x->v_dragging = 1;
    zov::box::boxServices().setCursor(outer, &b->b_ob, 7);
}

void jboxview_mousedrag(t_jbox *b, t_object *outer, t_pt pt, long)
{
    t_jboxview *x = recordOf(b);
    if (!x || !x->v_dragging || !dragAllowed(b, outer))
        return;
    // The offset moves by as much as the pointer. From offset 10, 5 with the last point 100, 100,
    // a pointer at 103, 98 gives 13, 3.
    t_atom offset[2] = {zov::floatAtom(x->v_offset.x + pt.x - x->v_lastdrag.x),
                        zov::floatAtom(x->v_offset.y + pt.y - x->v_lastdrag.y)};
    // Set through the attribute rather than the field, so setSetting checks the value and passes
    // it to the contained views. The record then already holds the new offset for the clue below.
    object_attr_setvalueof(b, vn().offset, 2, offset);
    showClue(x->v_offset);
    x->v_lastdrag = pt;
}

void jboxview_mouseup(t_jbox *b, t_object *outer, t_pt, long)
{
    t_jboxview *x = recordOf(b);
    // A mouse-up that ends no drag leaves the cursor alone.
    if (!x || !x->v_dragging)
        return;
    zov::box::boxServices().setCursor(outer, &b->b_ob, 1);
    x->v_dragging = 0;
}

// Hears attribute changes from the outer views that the record is attached to. The sender is the
// outer view, and it selects the contained view to update.
t_zov_err jboxview_notify(t_jboxview *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (!x || msg != gensym("attr_modified") || !data)
        return ZOV_ERR_NONE;
    auto *outer = static_cast<t_object *>(sender);
    t_object *inner = containedFor(x, outer);
    t_symbol *name = attributeName(data);
    if (!inner || !name)
        return ZOV_ERR_NONE;
    if (name == vn().zoomfactor) {
        object_attr_setfloat(inner, vn().zoomfactor, object_attr_getfloat(outer, vn().zoomfactor));
        // After a zoom change the unchanged offset is sent again to the contained views of the
        // box, not just to the one whose zoom changed.
        for (const auto &v : viewsOf(x))
            updateOffsetOf(v.second, x->v_offset);
    } else if (name == vn().presentation) {
        // The object is asked for afresh here, because the box's object is not kept in the record.
        if (t_object *o = questionReceiver(x->v_box, vn().notify_presentation))
            object_method(o, vn().notify_presentation, object_attr_getlong(outer, vn().presentation), inner);
    }
    return ZOV_ERR_NONE;
}

} // extern "C"

namespace zov::box {

t_pt boxViewOffset(t_jbox *b)
{
    const t_jboxview *x = recordOf(b);
    // A box without a record counts as not scrolled.
    return x ? x->v_offset : t_pt{0, 0};
}

// Frees the views but keeps the record with its settings and sizes, so new views can be made
// later.
void freeContainedViews(t_jbox *b) { freeViewsOf(recordOf(b)); }

void freeBoxView(t_jbox *b)
{
    t_jboxview *x = recordOf(b);
    if (!x)
        return;
    // Removed from the store first, so that while the record is being freed recordOf no longer
    // finds it. object_free then runs jboxview_free, which frees the remaining views.
    object_obex_chuck(b, vn().jboxview);
    object_free(x);
}

// Adds these functions to a box class as messages, so that other code can reach them by name.
void addBoxViewMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jboxview_display_containingview), "displaycontainingview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_internal_newpatcherview), "internalnewpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_clearsizecache), "clearsizecache", ATOM_NOTCALLABLE, 0);
}

// Kept apart from the messages above, so a class can take the view messages without having its
// mouse handling replaced.
void addBoxViewMouseMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&wantsUnlockedInteraction), "wantsunlockedinteraction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_mousedown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_mousedrag), "mousedrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jboxview_mouseup), "mouseup", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::box
