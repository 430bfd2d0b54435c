/*
 * Runs one inspector window per object: a patcher holding an inspector box and a tab bar that show
 * the object's attributes. singleinspector_new returns the inspector already open for an object or
 * builds one, starting from the rectangle, tab and column widths remembered in SingleState. After
 * that, singleNotify reacts to changes in the inspectee, tab bar and view, while the command table
 * routes commands to the selected row, the inspectee or the inspectee's own view. The inspector
 * and the inspectee watch each other; when the patcher or the inspectee goes away, pointers are
 * cleared at once and the inspector is freed later through defer_low.
 */
#include "panels/inspector/singleinspector.h"

#include <array>
#include <map>

#include "app/fontpanel.h"
#include "app/preferences.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/inspectorcontroller.h"
#include "panels/inspector/inspectorinternal.h"
#include "toolkit/dataview/dataview.h"
#include "zov/commands.h"
#include "zov/deferred.h"
#include "zov/jgraphics.h"
#include "zov/patcher.h"
#include "zov/registration.h"

namespace {

t_class *g_singleClass = nullptr; /* made once on the main thread */

/* Process-wide, main thread only: the open inspectors, and per object its window's last
   rectangle, per class its last tab and column widths. */
struct SingleState {
    // Does not own the inspectors. An entry is erased by singleFree or when the inspectee sends
    // "free", whichever comes first.
    std::map<t_object *, t_singleinspector *> open;
    std::map<t_object *, std::array<double, 4>> rects;
    std::map<t_symbol *, t_symbol *> tabs;
    // Owns its dictionaries: viewInvisible frees the old one of a class before saving the new one.
    std::map<t_symbol *, t_dictionary *> widths;
};

SingleState &single()
{
    static SingleState s;
    return s;
}

bool alive(t_object *o) { return o && zov::live_object_contains(o); }

// Null means that the object is dead, lacks the method or left the answer unset. Callers then use
// a default or leave the setting alone.
t_symbol *askSymbol(t_object *o, const char *message)
{
    t_symbol *answer = nullptr;
    if (alive(o) && object_getmethod(o, gensym(message)))
        object_method(o, gensym(message), &answer);
    return answer;
}

void keepRect(t_singleinspector *x)
{
    // The patcher's first view stands in when x->view has already been cleared by its own "free".
    // A rectangle whose width is 0 or less is not kept, so it cannot replace a usable one.
    t_object *view = x->view ? x->view : (x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr);
    double r[4] = {0, 0, 0, 0};
    if (x->inspectee && alive(view) && object_attr_getdouble_array(view, gensym("rect"), 4, r) == 4 && r[2] > 0)
        single().rects[x->inspectee] = {r[0], r[1], r[2], r[3]};
}

void layoutWindow(t_singleinspector *x)
{
    inspector_resized(x->patcher, x->inspector, nullptr, x->tabbar, nullptr, nullptr, x->separator, x->tabheight);
}

void attachView(t_singleinspector *x)
{
    if (!x->patcher)
        return;
    // The view is asked for after "vis" has been sent. A view that is already attached ends the
    // method early, which lets singleinspector_new call it again for an open window without
    // attaching twice.
    object_method(x->patcher, gensym("vis"));
    t_object *view = jpatcher_get_firstview(x->patcher);
    if (!view || view == x->view)
        return;
    x->view = view;
    object_attr_setobj(view, gensym("owner"), &x->ob);
    object_attach_byptr_register(x, view, gensym("nobox"));
}

/* The names of the inspectee's font attributes, null for those it has none of. */
struct FontAttributes {
    t_symbol *name = nullptr;
    t_symbol *size = nullptr;
    t_symbol *face = nullptr;
    bool any() const { return name || size || face; }
    // The null test comes first because absent attributes are null here too, and a null s would
    // otherwise match them.
    bool holds(t_symbol *s) const { return s && (s == name || s == size || s == face); }
};

FontAttributes fontAttributesOf(t_object *inspectee)
{
    FontAttributes f;
    if (alive(inspectee) && object_getmethod(inspectee, gensym("inspector_fontattr")))
        object_method(inspectee, gensym("inspector_fontattr"), &f.name, &f.size, &f.face);
    return f;
}

/* The font panel chose a font for this window: it becomes the inspectee's. */
void fontInfoChanged(t_singleinspector *x)
{
    const FontAttributes f = fontAttributesOf(x->inspectee);
    if (!f.any())
        return;
    t_symbol *name = nullptr;
    double size = 0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    // A null name or a size of 0 is the starting value left standing, so neither is written. A
    // face of 0 is a value like any other and does reach the inspectee.
    if (f.name && name)
        object_attr_setsym(x->inspectee, f.name, name);
    if (f.size && size != 0)
        object_attr_setfloat(x->inspectee, f.size, size);
    if (f.face)
        object_attr_setlong(x->inspectee, f.face, face);
}

void updateLookAndFeel(t_singleinspector *x)
{
    for (t_object *o : {x->tabbar, x->searchfield})
        if (alive(o))
            object_attr_setsym(o, gensym("fontname"), systemfontsym());
}

void singleFree(t_singleinspector *x)
{
    fontpanel_clientwindow_forget(&x->ob);
    if (x->inspectee) {
        auto found = single().open.find(x->inspectee);
        // The entry goes only when it still points to this inspector, so one that belongs to
        // another is left in place.
        if (found != single().open.end() && found->second == x)
            single().open.erase(found);
        // A dead inspectee is not touched, not even to detach from it.
        if (alive(x->inspectee)) {
            object_detach_byptr(x->inspectee, x);
            object_detach_byptr(x, x->inspectee);
        }
    }
    if (x->tabbar)
        object_detach_byptr(x, x->tabbar);
    if (x->inspector)
        object_detach_byptr(x, x->inspector);
    if (t_object *patcher = x->patcher) {
        // Cleared before the patcher is freed, so that a "free" message from it no longer matches
        // x->patcher in singleNotify and cannot queue freeLater for an inspector that is already
        // being freed.
        x->patcher = nullptr;
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
    x->separator = nullptr;
    objectlist_free(x->list);
    x->list = nullptr;
}

void freeLater(t_singleinspector *x, t_symbol *, short, t_atom *) { object_free(x); }

t_zov_err singleNotify(t_singleinspector *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    // data is asked for its name only with "attr_modified". With other messages it is something
    // else, such as the text symbol of "searchtext".
    t_symbol *attr = msg == gensym("attr_modified") && data
                         ? static_cast<t_symbol *>(object_method(data, gensym("getname")))
                         : nullptr;
    if (msg == gensym("free")) {
        if (x->inspector && from == &x->inspector->box.b_ob) {
            x->inspector = nullptr;
        } else if (from == x->tabbar) {
            x->tabbar = nullptr;
        } else if (from == x->searchfield) {
            x->searchfield = nullptr;
        } else if (from == x->view) {
            x->view = nullptr;
        } else if (from == x->patcher && from) {
            // The rectangle is read while x->patcher and x->inspectee are still set. The pointers
            // to what the patcher held are then dropped together. Freeing x waits for defer_low
            // because this method is still running on x.
            keepRect(x);
            object_detach_byptr(x, x->patcher);
            x->patcher = nullptr;
            x->inspector = nullptr;
            x->tabbar = x->searchfield = x->separator = nullptr;
            defer_low(x, zov::asMethod(&freeLater), nullptr, 0, nullptr);
        } else if (from == x->inspectee && from) {
            // keepRect files the rectangle under x->inspectee, so it must run before that is
            // cleared. With the inspectee null, singleFree later skips the map and the detaching
            // and goes on to free the patcher.
            keepRect(x);
            single().open.erase(x->inspectee);
            object_detach_byptr(x->inspectee, x);
            object_detach_byptr(x, x->inspectee);
            x->inspectee = nullptr;
            defer_low(x, zov::asMethod(&freeLater), nullptr, 0, nullptr);
        }
        return ZOV_ERR_NONE;
    }
    if (from == x->inspectee && from && attr) {
        if (singleinspector_fontupdate(x, attr) && x->inspector)
            jinspector_redrawattribute(x->inspector, attr, from, 1);
    } else if (from == x->tabbar && from && attr == gensym("activetab")) {
        singleinspector_change_category(x, object_attr_getsym(x->tabbar, gensym("activetabname")));
    } else if (from == x->view && from && attr == gensym("rect")) {
        layoutWindow(x);
    } else if (from == x->searchfield && from && msg == gensym("searchtext") && x->inspector) {
        // The text is stored first and the unchanged category selected again, so that the
        // selection runs with the new filter text in place. Null data becomes the empty symbol.
        x->inspector->filtertext = data ? static_cast<t_symbol *>(data) : gensym("");
        singleinspector_change_category(x, x->category);
    }
    return ZOV_ERR_NONE;
}

t_attreditor *selectedRow(t_singleinspector *x) { return zov::inspector::selectedRowOf(x->inspector); }

t_zov_err answer(t_atom *rv, t_atom_long value) { return zov::inspector::answerCommand(rv, value); }

// Gives a view just for an inspected patcher. For other objects the null makes viewCommand answer
// -1 and viewEnabled answer 0.
t_object *inspecteeView(t_singleinspector *x)
{
    return alive(x->inspectee) && object_classname(x->inspectee) == gensym("jpatcher")
               ? jpatcher_get_firstview(x->inspectee)
               : nullptr;
}

t_zov_err viewCommand(t_singleinspector *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    t_object *view = inspecteeView(x);
    if (!view)
        return answer(rv, -1);
    object_method_typed(view, s, argc, argv, nullptr);
    return answer(rv, 1);
}

t_zov_err showAttrsCommand(t_singleinspector *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_object *column = x->inspector && x->inspector->dv ? jdataview_getnamedcolumn(x->inspector->dv, gensym("attrname"))
                                                         : nullptr;
    if (!column)
        return answer(rv, 0);
    // The column's present state is inverted: a visible column gives 0, which is both applied and
    // stored as the preference.
    const long shown = jcolumn_getvisible(column) ? 0 : 1;
    jcolumn_setvisible(column, shown);
    preferences_setlong("inspector_showattrs", shown);
    return answer(rv, 1);
}

t_zov_err forwardedCommand(t_singleinspector *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    t_atom result;
    // The result starts as the selected row's name, or the empty symbol without a selection. An
    // inspectee that has no such method, or that sets no result, therefore leaves the caller with
    // that name.
    atom_setsym(&result, row ? row->name : gensym(""));
    if (alive(x->inspectee) && object_getmethod(x->inspectee, s))
        object_method_typed(x->inspectee, s, argc, argv, &result);
    if (rv)
        *rv = result;
    return ZOV_ERR_NONE;
}

t_zov_err addAttrCommand(t_singleinspector *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom result;
    // Starts as integer 0, so that an inspectee which sets nothing is not mistaken for one that
    // returned the new attribute's name as a symbol. The command answers 1 in both cases.
    atom_setlong(&result, 0);
    if (alive(x->inspectee) && object_getmethod(x->inspectee, gensym("addattr")))
        object_method_typed(x->inspectee, gensym("addattr"), argc, argv, &result);
    if (atom_gettype(&result) == ATOM_SYMBOL && x->inspector)
        object_method(x->inspector, gensym("attr_added"), atom_getsym(&result));
    return answer(rv, 1);
}

t_zov_err removeAttrCommand(t_singleinspector *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_attreditor *row = selectedRow(x);
    if (!row || !alive(x->inspectee) || !object_getmethod(x->inspectee, gensym("removeattr")))
        return answer(rv, 0);
    // The name is taken from the row before the inspectee removes the attribute, so "attr_deleted"
    // does not depend on the row afterwards. That message goes out only when the inspectee
    // returned a non-zero integer.
    t_symbol *name = row->name;
    t_atom arg, result;
    atom_setsym(&arg, name);
    atom_setlong(&result, 0);
    object_method_typed(x->inspectee, gensym("removeattr"), 1, &arg, &result);
    if (atom_gettype(&result) == ATOM_LONG && atom_getlong(&result) && x->inspector)
        object_method(x->inspector, gensym("attr_deleted"), name);
    return answer(rv, 1);
}

// Judged on the row's first object alone; a row without one counts as not settable.
bool userCanSet(t_attreditor *row)
{
    t_object *first = zov::inspector::firstOf(row);
    return first && object_attr_usercanset(first, row->name);
}

long copyEnabled(t_singleinspector *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && row->revertcount ? 1 : 0;
}

// Needs something to go back to, a value that differs from it, and an attribute the user may set.
// Copying, by contrast, asks just for a non-zero revertcount.
long revertEnabled(t_singleinspector *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && row->revertcount && attreditor_changed(row) && userCanSet(row) ? 1 : 0;
}

long defaultEnabled(t_singleinspector *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row && row->hasclassdefault && userCanSet(row) ? 1 : 0;
}

long namedDefaultEnabled(t_singleinspector *x, t_symbol *) { return zov::inspector::namedDefaultDeviates(x->inspector); }

long viewEnabled(t_singleinspector *x, t_symbol *s)
{
    t_object *view = inspecteeView(x);
    long handled = 0;
    // The answer comes back as a pointer, and C++ lets a pointer be cast only to an integer wide
    // enough to hold it; hence the step through t_atom_long before long. The view may fill
    // handled, but the value is not used here.
    return view ? static_cast<long>(reinterpret_cast<t_atom_long>(object_method(view, gensym("updatecommand"), s, &handled)))
                : 0;
}

long showAttrsEnabled(t_singleinspector *x, t_symbol *) { return x->inspector && x->canshowattrs ? 1 : 0; }

// A dead inspectee, or one without the method, gives 0, so the commands that ask through here are
// disabled unless the object opts in.
long askInspectee(t_singleinspector *x, const char *message, void *a = nullptr, void *b = nullptr)
{
    if (!alive(x->inspectee) || !object_getmethod(x->inspectee, gensym(message)))
        return 0;
    return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(x->inspectee, gensym(message), a, b)));
}

long addEnabled(t_singleinspector *x, t_symbol *) { return askInspectee(x, "addattr_enable"); }

long removeEnabled(t_singleinspector *x, t_symbol *)
{
    t_attreditor *row = selectedRow(x);
    return row ? askInspectee(x, "removeattr_enable", row->name) : 0;
}

long forwardedEnabled(t_singleinspector *x, t_symbol *s)
{
    t_attreditor *row = selectedRow(x);
    return askInspectee(x, "command_enable", s, row ? row->name : nullptr);
}

t_atom_long updateCommand(t_singleinspector *x, t_symbol *name, long *handled)
{
    // Reported as handled whatever the name, so a disabled command is still answered here and
    // shows only in the return value.
    if (handled)
        *handled = 1;
    return object_commandenabled(&x->ob, name);
}

void viewInvisible(t_singleinspector *x, t_object *view)
{
    if (view && view == x->view)
        keepRect(x);
    if (!x->inspector || !x->inspector->dv || !alive(x->inspectee))
        return;
    // kept is a reference to the map's slot, so the dictionary saved below lands in the map
    // directly. The slot belongs to the class and not the object: hiding one window sets the
    // widths that the next window for that class starts with.
    t_dictionary *&kept = single().widths[object_classname(x->inspectee)];
    if (kept)
        object_free(kept);
    kept = nullptr;
    jdataview_savecolumnwidths(x->inspector->dv, &kept);
}

// The name and the filter of the second tab are asked for separately. An object that supplies a
// name but no filter gets the colour filter under its own name, so the two methods belong
// together.
t_symbol *commonTabName(t_singleinspector *x)
{
    t_symbol *name = askSymbol(x->inspectee, "inspector_getcommontabname");
    return name ? name : gensym_tr("Color");
}

method commonTabFilter(t_singleinspector *x)
{
    method filter = nullptr;
    if (alive(x->inspectee) && object_getmethod(x->inspectee, gensym("inspector_getcommontabfiltermethod")))
        object_method(x->inspectee, gensym("inspector_getcommontabfiltermethod"), &filter);
    return filter ? filter : zov::asMethod(&jinspector_color_filter);
}

void getFontView(t_singleinspector *x, long *argc, t_atom **argv, t_object **view)
{
    // The first atom is written only when the caller brings room for at least one. The count
    // itself is left as it was.
    if (argc && argv && *argc > 0 && *argv)
        atom_setobj(*argv, x);
    if (view)
        *view = &x->ob;
}

} // namespace

extern "C" {

void singleinspector_initclass(void)
{
    // Registering once is enough for the process; singleinspector_new calls this before each
    // allocation and relies on the early return.
    if (g_singleClass)
        return;
    t_class *c = class_new("singleinspector", zov::asMethod(&singleinspector_new), zov::asMethod(&singleFree),
                           sizeof(t_singleinspector), nullptr, 0);
    class_addattr(c, attr_offset_new("inspectee", gensym("object"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_singleinspector, inspectee)));
    class_addattr(c, attr_offset_new("inspector_patcher", gensym("object"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                     nullptr, nullptr, offsetof(t_singleinspector, patcher)));
    class_addattr(c, attr_offset_new("canshowattrs", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_singleinspector, canshowattrs)));
    class_addmethod(c, zov::asMethod(&singleNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&viewInvisible), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&commonTabName), "getcommontabname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&commonTabFilter), "getcommontabfiltermethod", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getFontView), "getfontview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fontInfoChanged), "fontinfochanged", 0);
    class_addmethod(c, zov::asMethod(&updateLookAndFeel), "updatelookandfeel", 0);
    fontpanel_clientwindow_initclass(c);
    using Command = t_zov_err (*)(t_singleinspector *, t_symbol *, long, t_atom *, t_atom *);
    using Enabler = long (*)(t_singleinspector *, t_symbol *);
    struct Row {
        const char *name;
        Command run;
        Enabler enabled;
    };
    // One row per command: its name, what runs it and what decides whether it is enabled.
    // Functions shared by several rows tell them apart by the symbol they receive, which
    // forwardedCommand uses as the message for the inspectee and viewCommand as the one for the
    // view.
    static const Row commands[] = {
        {"addattr_single", &addAttrCommand, &addEnabled},
        {"removeattr_single", &removeAttrCommand, &removeEnabled},
        {"loadskin", &forwardedCommand, &forwardedEnabled},
        {"saveskin", &forwardedCommand, &forwardedEnabled},
        {"listpaths", &forwardedCommand, &forwardedEnabled},
        {"defaultdefaults", &forwardedCommand, &forwardedEnabled},
        {"showprefsfolder", &forwardedCommand, &forwardedEnabled},
        {"copyattribute", &zov::inspector::copyRowCommand<t_singleinspector>, &copyEnabled},
        {"revert", &zov::inspector::revertRowCommand<t_singleinspector>, &revertEnabled},
        {"setdefault", &zov::inspector::defaultRowCommand<t_singleinspector>, &defaultEnabled},
        {"setnameddefault", &zov::inspector::namedDefaultRowCommand<t_singleinspector>, &namedDefaultEnabled},
        {"undo", &viewCommand, &viewEnabled},
        {"redo", &viewCommand, &viewEnabled},
        {"showattrs", &showAttrsCommand, &showAttrsEnabled},
    };
    for (const Row &k : commands)
        class_addcommand(c, zov::asMethod(k.run), zov::asMethod(k.enabled), nullptr, k.name);
    class_register(gensym("nobox"), c);
    g_singleClass = c;
}

t_singleinspector *singleinspector_new(t_object *inspectee)
{
    if (!alive(inspectee))
        return nullptr;
    jinspector_boxclass();
    inspectorcontroller_initclass();
    auto found = single().open.find(inspectee);
    if (found != single().open.end()) {
        /* Asked again: the same window comes to the front. */
        attachView(found->second);
        return found->second;
    }
    singleinspector_initclass();
    auto *x = static_cast<t_singleinspector *>(object_alloc(g_singleClass));
    if (!x)
        return nullptr;
    x->tabheight = 30;
    x->inspectee = inspectee;
    // The empty symbol and not null, because singleinspector_change_category ignores a null name
    // and the search branch of singleNotify passes this field back to it.
    x->category = gensym("");
    // The two are attached in both directions. singleFree and the inspectee's "free" branch in
    // singleNotify undo both, so a change here has to be matched in those places.
    object_attach_byptr_register(x, inspectee, gensym("nobox"));
    object_register(gensym("nobox"), symbol_unique(), x);
    object_attach_byptr_register(inspectee, x, gensym("nobox"));

    double r[4] = {100, 100, 300, 400};
    auto kept = single().rects.find(inspectee);
    if (kept != single().rects.end()) {
        for (int i = 0; i < 4; i++)
            r[i] = kept->second[i];
    } else if (object_getmethod(inspectee, gensym("inspector_rect"))) {
        double a[4] = {0, 0, 0, 0};
        object_method(inspectee, gensym("inspector_rect"), a, a + 1, a + 2, a + 3);
        // Zero means "no wish" and keeps the default. An answer of 0, 0, 500, 0 gives 100, 100,
        // 500, 400, so an object cannot ask for a position of 0 this way. A remembered rectangle
        // takes precedence, and the object is then not asked.
        for (int i = 0; i < 4; i++)
            if (a[i] != 0)
                r[i] = a[i];
    }
    t_symbol *toolbar = askSymbol(inspectee, "inspector_toolbarid");
    const t_rect rect{r[0], r[1], r[2], r[3]};
    x->patcher = inspector_makepatcher(&x->ob, &rect, toolbar ? toolbar : gensym("\"\""));
    t_jrgba background{0.2, 0.2, 0.2, 1}, stripe{0.24, 0.24, 0.24, 1};
    jcolor_getcolor(gensym("inspector_background"), &background, nullptr);
    jcolor_getcolor(gensym("refbar_stripe2"), &stripe, nullptr);
    t_atom one;
    atom_setobj(&one, inspectee);
    x->inspector = inspector_makeinspector(&x->ob, x->patcher, 1, &one, &background, &stripe, x->tabheight, 0, 0, 0);
    if (x->inspector) {
        x->inspector->singleowner = &x->ob;
        if (x->inspector->dv)
            jdataview_setautosizebottom(x->inspector->dv, 1);
        object_attr_setlong(x->inspector, gensym("objtype"), 0);
        object_attr_setlong(x->inspector, gensym("top_inset"), 0);
        object_attr_setlong(x->inspector, gensym("bottom_inset"), 0);
        // Runs after the type and insets are set, so the inspectee can change them. The clue class
        // asked for next overrides whatever it set there.
        if (object_getmethod(inspectee, gensym("inspector_editor")))
            object_method(inspectee, gensym("inspector_editor"), x->inspector);
        if (t_symbol *clue = askSymbol(inspectee, "inspector_clueclass")) {
            x->inspector->clueclass = clue;
            x->inspector->cluelookupattr = 1;
        }
        x->tabbar = inspector_maketab(&x->ob, x->patcher, x->inspector, nullptr, &x->separator, "", x->tabheight);
    }
    if (x->tabbar) {
        object_attach_byptr_register(x, x->tabbar, gensym("box"));
        // The tab is remembered by name under the inspectee's class; a class not seen before
        // starts on the first tab. The category is then set explicitly from the active tab, so it
        // does not depend on the tab bar sending a notification for the selection.
        auto tab = single().tabs.find(object_classname(inspectee));
        if (tab != single().tabs.end())
            object_method(x->tabbar, gensym("symbol"), tab->second);
        else
            object_method(x->tabbar, gensym("int"), 0L);
        singleinspector_change_category(x, object_attr_getsym(x->tabbar, gensym("activetabname")));
    }
    if (t_symbol *title = askSymbol(inspectee, "inspector_title"))
        if (x->patcher)
            object_attr_setsym(x->patcher, gensym("title"), title);
    attachView(x);
    // Filled by viewInvisible when an earlier window for the same class was hidden. The dictionary
    // stays in the map and is not freed here.
    auto widths = single().widths.find(object_classname(inspectee));
    if (widths != single().widths.end() && x->inspector && x->inspector->dv)
        jdataview_restorecolumnwidths(x->inspector->dv, widths->second);
    layoutWindow(x);
    singleinspector_fontupdate(x, nullptr);
    // Entered once the window is built, so the lookup at the top of this function finds finished
    // inspectors. singleFree checks the entry before erasing it.
    single().open[inspectee] = x;
    x->list = objectlist_new(1, &inspectee);
    return x;
}

void singleinspector_change_category(t_singleinspector *x, t_symbol *name)
{
    if (!name || !x->inspector)
        return;
    x->category = name;
    /* The second tab, the object's own, selects the category view ("Color" shows the colour
       attributes). */
    object_method(x->inspector, gensym("selectcategory"), name);
    // Remembered for the class, so the next inspector for an object of that class opens on this
    // tab.
    if (alive(x->inspectee))
        single().tabs[object_classname(x->inspectee)] = name;
}

// Copies the inspectee's font into the font panel's record for this window. A null changed does so
// unconditionally; otherwise an attribute that has nothing to do with fonts returns at once. The
// result is 1 just when changed is "fontname", "fontsize" or "fontface" but not one of the names
// the inspectee reported, and singleNotify then redraws that row.
long singleinspector_fontupdate(t_singleinspector *x, t_symbol *changed)
{
    const FontAttributes f = fontAttributesOf(x->inspectee);
    long redraw = 0;
    if (changed && !f.holds(changed)) {
        if (changed != gensym("fontname") && changed != gensym("fontsize") && changed != gensym("fontface"))
            return 0;
        redraw = 1;
    }
    t_symbol *name = nullptr;
    double size = 0;
    long face = 0;
    // Starting from the panel's current values means that a part the inspectee has no attribute
    // for, or an empty font name, keeps what the panel had. The names in f are set only for a live
    // inspectee, so a dead one is not read below. Mind the argument order: size comes before face
    // when getting, and after it when setting.
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    if (f.name)
        if (t_symbol *s = object_attr_getsym(x->inspectee, f.name); s && s->s_name[0])
            name = s;
    if (f.size)
        size = object_attr_getfloat(x->inspectee, f.size);
    if (f.face)
        face = static_cast<long>(object_attr_getlong(x->inspectee, f.face));
    fontpanel_clientwindow_setfontinfo(&x->ob, name, face, size);
    return redraw;
}

} // extern "C"
