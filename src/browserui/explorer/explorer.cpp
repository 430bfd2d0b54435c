/* The Explorer builds its window as a locked patcher of boxes made from creation texts and
   listens to them: tag buttons ("mouseup"), the filter field ("searchtext") and the content
   ("selectedname", "action" "makeone", "countchanged"). The content is the objects-by-category
   list; the icon view is made by name and, while no "iconpalette" class is registered, the
   name view stands in for it. The window's own view is never a target: when the active window
   is the Explorer's, the patcher view given by "settarget" is. */
#include "browserui/explorer/explorer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>

#include "app/preferences.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browser/ownerkit.h"
#include "browser/querykind.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "browserui/panel/panelbuilder.h"
#include "data/dictionary.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "zov/patcherview.h"

namespace zov::browserui {

namespace {

constexpr double kFontSize = 11.6;
const char *const kTagLabels[kExplorerTags] = {"All", "UI Objects", "Zov", "Sivo", "Vorlen", "Patchers"};
const char *const kTriangle = "\xe2\x96\xbc"; /* U+25BC */
const double kDefaultRect[4] = {200, 200, 600, 400};

struct Preferences {
    double rect[4] = {100, 100, 450, 450};
    t_atom_long startup = 0, iconwidth = 56, iconheight = 56, tab = 1, createobjectbox = 0, hideaftercreate = 1,
                movebelowtarget = 1, listexamples = 0;
};

Preferences &prefs()
{
    static Preferences p;
    return p;
}

struct Explorer {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *categoryLabel, *countLabel, *showLabel, *menuButton, *filter, *content, *details;
    t_object *owner; /* "ownerpatcherview" */
    t_object *lines[3];
    long tab;
    long iconSize[2];
    char detailsShown;
    t_object *tags[kExplorerTags];
    ExplorerFilterState *state;
    t_object *query;
    t_object *target;
    double point[2];
    t_symbol *countText; /* what the item count label was last given */
};

t_class *g_class = nullptr;
t_linklist *g_queries = nullptr;

void showDetails(Explorer *x);

std::string quoted(const char *text) { return std::string("\"") + text + "\""; }

juce::Font explorerFont(bool bold)
{
    return juce::Font(static_cast<float>(kFontSize), bold ? juce::Font::bold : juce::Font::plain);
}

double textWidth(const char *text, bool bold) { return explorerFont(bold).getStringWidthFloat(juce::String::fromUTF8(text)); }

void place(t_object *box, double x, double y, double w, double h)
{
    if (!box)
        return;
    t_rect r{x, y, w, h};
    jbox_set_patching_rect(box, &r);
}

t_object *make(Explorer *x, const std::string &text)
{
    t_object *box = newobject_sprintf(x->patcher, "%s", text.c_str());
    return box ? jbox_get_object(box) : nullptr;
}

std::string boxText(const char *publicName, const std::string &rest)
{
    return std::string("@zovclass ") + browserBoxClass(publicName) + " @patching_rect -100 -100 1 1 " + rest;
}

t_object *attached(Explorer *x, t_object *box)
{
    if (box)
        object_attach_byptr_register(x, box, gensym("box"));
    return box;
}

int tagOf(Explorer *x, void *sender)
{
    for (int i = 0; i < kExplorerTags; ++i)
        if (x->tags[i] && x->tags[i] == sender)
            return i;
    return -1;
}

std::string tagLabel(Explorer *x, int i)
{
    if (i != kExplorerTags - 1 || !x->query)
        return str_tr(kTagLabels[i]);
    t_symbol *label = nullptr;
    object_method(x->query, gensym("getlabel"), &label);
    return std::string(label ? label->s_name : str_tr(kTagLabels[i])) + " " + kTriangle;
}

void viewSize(Explorer *x, double &w, double &h)
{
    double r[4] = {0, 0, prefs().rect[2], prefs().rect[3]};
    if (x->view)
        object_attr_getdouble_array(x->view, gensym("rect"), 4, r);
    w = r[2];
    h = r[3];
}

void layout(Explorer *x)
{
    double W = 0, H = 0;
    viewSize(x, W, H);
    const double showWidth = textWidth(str_tr("Show"), true) + 10;
    place(x->showLabel, 5, 2, showWidth, 24);
    double R = 0;
    double tx = std::floor(5 + showWidth + 3);
    for (int i = 0; i < kExplorerTags; ++i) {
        const double w = std::floor(textWidth(tagLabel(x, i).c_str(), true) + 14);
        if (tx + w > W && i > 0) {
            R += 24;
            tx = 50;
        }
        place(x->tags[i], tx, R + 4, w, 16);
        tx = std::floor(tx + w + 3);
    }
    place(x->lines[0], 0, R + 24, W, 1);
    const double categoryWidth = textWidth(str_tr("Category"), true) + 10;
    place(x->categoryLabel, 5, R + 25, categoryWidth, 22);
    const double buttonX = 5 + categoryWidth;
    place(x->menuButton, buttonX, R + 27, 20, 18);
    const double countX = buttonX + 20 + 15;
    const double countWidth = textWidth((std::string("9999 ") + str_tr("Items")).c_str(), false) + 10;
    place(x->countLabel, countX, R + 26, countWidth, 22);
    const double filterX = countX + countWidth + 15;
    place(x->filter, filterX, R + 26, W - filterX, 20);
    place(x->lines[1], 0, R + 48, W, 1);
    const bool details = x->detailsShown && x->details;
    place(x->content, 0, R + 48, W, H - (R + 48) - (details ? 90 : 0));
    if (x->lines[2])
        jbox_set_hidden(x->lines[2], details ? 0 : 1);
    if (x->details)
        jbox_set_hidden(x->details, details ? 0 : 1);
    place(x->lines[2], 0, H - 90, W, 1);
    place(x->details, 0, H - 90, W, 90);
}

void updateCount(Explorer *x)
{
    const long n = x->content ? static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(x->content, gensym("count"))))
                              : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%ld %s", n, str_tr(n == 1 ? "Item" : "Items"));
    x->countText = gensym(text);
    t_atom a;
    atom_setsym(&a, x->countText);
    if (x->countLabel)
        object_method_typed(x->countLabel, gensym("set"), 1, &a, nullptr);
}

void refilter(Explorer *x)
{
    if (!x->content)
        return;
    x->state->listExamples = prefs().listexamples != 0;
    const long flags = x->state->selected[kExplorerTags - 1] ? OBJDATA_FLAG_FILE : 0;
    t_object *queries[1] = {x->query};
    object_method(x->content, gensym("performfilter"), &explorerFilter, x->state, flags, x->query ? 1L : 0L, queries);
    updateCount(x);
}

void updateTagStates(Explorer *x, t_symbol *, long, t_atom *)
{
    for (int i = 0; i < kExplorerTags; ++i)
        if (x->tags[i])
            object_attr_setlong(x->tags[i], gensym("state"), x->state->selected[static_cast<size_t>(i)] ? 1 : 0);
}

void selectTag(Explorer *x, int tag, bool shift)
{
    x->state->selected[static_cast<size_t>(tag)] = true;
    if (!shift || tag == 0)
        for (int i = 0; i < kExplorerTags; ++i)
            if (i != tag)
                x->state->selected[static_cast<size_t>(i)] = false;
    defer_low(x, zov::asMethod(&updateTagStates), nullptr, 0, nullptr);
    refilter(x);
}

void makeContent(Explorer *x)
{
    const bool icons = x->tab == 1 && class_findbyname(gensym("box"), gensym("iconpalette"));
    t_symbol *wanted = gensym(icons ? "iconpalette" : "obc");
    if (x->content && object_classname(x->content) == wanted) {
        prefs().tab = x->tab;
        return;
    }
    if (x->content) {
        object_detach_byptr(x, x->content);
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(x->patcher), x->content);
        x->content = nullptr;
    }
    char text[512];
    if (icons)
        std::snprintf(text, sizeof text, "@zovclass iconpalette @patching_rect 0 0 100 100 @xsize %ld @ysize %ld",
                      x->iconSize[0], x->iconSize[1]);
    else
        std::snprintf(text, sizeof text, "@zovclass obc @patching_rect 0 0 100 100");
    x->content = attached(x, make(x, text));
    if (x->content)
        object_attr_setfloat(x->content, gensym("scrollpos"), 0);
    prefs().tab = x->tab;
    layout(x);
}

void build(Explorer *x, bool embedded)
{
    double r[4];
    std::memcpy(r, prefs().rect, sizeof r);
    if (!(r[2] > 0) || !std::isfinite(r[0] + r[1] + r[2] + r[3]) || !(r[3] > 0))
        std::memcpy(r, kDefaultRect, sizeof r);
    x->patcher = newLockedPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f 1 @presentation 0 @toolbarid explorerwindow",
        r[0], r[1], r[2], r[3], quoted(str_tr("Object Explorer")).c_str(), 232 / 255.0, 232 / 255.0, 232 / 255.0));
    if (!x->patcher)
        return;
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    const std::string font = "@fontsize 11.6 @fontname Arial";
    x->categoryLabel = make(x, boxText("comment", font + " @fontface 1 @text " + quoted(str_tr("Category"))));
    x->countLabel = make(x, boxText("comment", font + " @text items"));
    std::string button = "@text ";
    button += kTriangle;
    button += " @fontname Arial @annotation " + quoted(str_tr("Click to show a menu of object categories"));
    x->menuButton = attached(x, make(x, boxText("textbutton", button)));
    x->filter = attached(x, make(x, boxText("searchentry", "@deboss 1 @indent 3 " + font + " @emptytext " +
                                                               quoted(str_tr("Filter")))));
    x->showLabel = make(x, boxText("comment", font + " @fontface 1 @text " + quoted(str_tr("Show"))));
    for (int i = 0; i < kExplorerTags; ++i) {
        const std::string label = quoted(tagLabel(x, i).c_str());
        x->tags[i] = attached(x, make(x, boxText("textbutton", "@mode 1 @border 0 " + font + " @fontface 1 @text " + label +
                                                                   " @texton " + label +
                                                                   " @textcolor 0.35 0.35 0.35 1. @annotation " +
                                                                   quoted(str_tr("Show objects matching description")))));
    }
    for (t_object *&line : x->lines)
        line = make(x, boxText("uvra.line", ""));
    if (class_findbyname(gensym("box"), gensym("markup")))
        x->details = make(x, "@zovclass markup @fontsize 11.6 @border 8 @fontname Arial @patching_rect -100 -100 1 1 "
                             "@bgcolor 0.87 0.894 0.917 1.");
    if (!embedded) {
        object_method(x->patcher, gensym("vis"));
    }
    x->view = jpatcher_get_firstview(x->patcher);
    if (x->view) {
        object_attach_byptr_register(x, x->view, gensym("nobox"));
        object_attr_setobj(x->view, gensym("owner"), &x->ob);
    }
    makeContent(x);
    showDetails(x);
    updateTagStates(x, nullptr, 0, nullptr);
    refilter(x);
}

t_object *showExplorer(Explorer *x, bool embedded)
{
    if (!x->patcher)
        build(x, embedded);
    else if (!embedded && !x->owner)
        object_method(x->patcher, gensym("vis"));
    return x->view;
}

/* The sidebar controller asks "show" of the floating Explorer with no argument, and the
   embedded ones for their view with "makeview" and the flag. */
t_object *explorer_show(Explorer *x) { return showExplorer(x, false); }
t_object *explorer_makeview(Explorer *x, long embedded) { return showExplorer(x, embedded != 0); }

void explorer_settarget(Explorer *x, t_object *view, t_pt *point)
{
    if (x->target)
        object_detach_byptr(x, x->target);
    x->target = view;
    if (view)
        object_attach_byptr_register(x, view, gensym("nobox"));
    x->point[0] = point ? point->x : 0;
    x->point[1] = point ? point->y : 0;
}

bool usableTarget(t_object *view)
{
    return view && object_classname(view) == gensym("patcherview") && !patcherview_get_locked(view);
}

/* The patcher view objects go into: the active window's, unless that is the Explorer's own
   (then the view given by "settarget"); an embedded Explorer's owner's current tab. */
t_object *targetView(Explorer *x)
{
    t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
    t_object *window = app ? object_attr_getobj(app, gensym("activenonfloatingwindow")) : nullptr;
    t_object *view = window && zgetfn(window, gensym("getassoc")) ? static_cast<t_object *>(object_method(window, gensym("getassoc")))
                                                               : nullptr;
    if (x->owner) {
        view = nullptr;
        object_method(x->owner, gensym("currenttabpatcherview"), &view);
    } else if (!view || view == x->view || object_classname(view) != gensym("patcherview")) {
        view = x->target;
    }
    return usableTarget(view) ? view : nullptr;
}

t_symbol *selectedName(Explorer *x)
{
    t_symbol *name = x->content ? object_attr_getsym(x->content, gensym("selectedname")) : nullptr;
    return name && *name->s_name ? name : nullptr;
}

bool canMakeOne(Explorer *x)
{
    t_object *view = targetView(x);
    return selectedName(x) && view && jpatcher_is_box_namespace(patcherview_get_patcher(view));
}

void closeWindow(Explorer *x, t_symbol *, long, t_atom *)
{
    if (x->view)
        object_method(x->view, gensym("wclose"));
}

void hideAfterCreate(Explorer *x)
{
    if (prefs().hideaftercreate && !x->owner)
        defer_low(x, zov::asMethod(&closeWindow), nullptr, 0, nullptr);
}

void explorer_makeone(Explorer *x)
{
    if (!canMakeOne(x))
        return;
    t_object *view = targetView(x);
    t_symbol *name = selectedName(x);
    insertObjectInView(view, name, view == x->target ? x->point : nullptr);
    hideAfterCreate(x);
}

void setDetails(Explorer *x, const std::string &text)
{
    if (!x->details)
        return;
    object_method_typed(x->details, gensym("set"), 0, nullptr, nullptr);
    object_method(x->details, gensym("prepend2"), text.c_str());
}

/* The selection's name and description from its record; the Explorer's own text without one. */
void showDetails(Explorer *x)
{
    t_symbol *name = selectedName(x);
    if (!name) {
        setDetails(x, "<b>" + std::string(str_tr("object explorer")) + "</b>");
        return;
    }
    t_symbol *digest = nullptr;
    if (t_dictionary *record = objdataRecord(name))
        dictionary_getsym(record, gensym("digest"), &digest);
    setDetails(x, "<b>" + zov::browser::markupEscaped(name->s_name) + "</b><br /><br />" +
                      zov::browser::markupEscaped(digest ? digest->s_name : ""));
}

void forgetWindow(Explorer *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    x->patcher = nullptr;
    x->view = nullptr;
    x->categoryLabel = x->countLabel = x->showLabel = x->menuButton = x->filter = x->content = x->details = nullptr;
    for (t_object *&t : x->tags)
        t = nullptr;
    for (t_object *&l : x->lines)
        l = nullptr;
    x->state->search.clear();
}

void saveRect(Explorer *x)
{
    double r[4];
    if (x->view && object_attr_getdouble_array(x->view, gensym("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
        std::memcpy(prefs().rect, r, sizeof r);
}

t_zov_err explorer_notify(Explorer *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("free")) {
        if (sender && sender == x->patcher) {
            saveRect(x);
            object_detach_byptr(x, x->patcher);
            forgetWindow(x);
        } else if (sender && sender == x->target) {
            x->target = nullptr;
        }
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("attr_modified") && data) {
        auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (sender == x->view && name == gensym("rect")) {
            saveRect(x);
            layout(x);
        } else if (sender == x->content && name == gensym("selectedname")) {
            showDetails(x);
        }
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("searchtext") && sender == x->filter) {
        x->state->search = data ? static_cast<t_symbol *>(data)->s_name : "";
        refilter(x);
    } else if (msg == gensym("mouseup")) {
        if (const int tag = tagOf(x, sender); tag >= 0)
            selectTag(x, tag, juce::ModifierKeys::currentModifiers.isShiftDown());
    } else if (msg == gensym("action") && data == gensym("makeone")) {
        explorer_makeone(x);
    } else if (msg == gensym("dragobjectcreated")) {
        hideAfterCreate(x);
    } else if (msg == gensym("countchanged")) {
        updateCount(x);
    } else if (msg == gensym("iconaltclicked") && data) {
        t_atom a;
        atom_setsym(&a, static_cast<t_symbol *>(data));
        t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
        if (!app || object_method_typed(app, gensym("openhelp"), 1, &a, nullptr) != ZOV_ERR_NONE)
            error("no help file found for %s", static_cast<t_symbol *>(data)->s_name);
    }
    return ZOV_ERR_NONE;
}

/* ---- commands ---- */

void explorer_showdetails(Explorer *x)
{
    x->detailsShown = !x->detailsShown;
    layout(x);
}

void setTab(Explorer *x, long tab)
{
    if (x->tab == tab)
        return;
    x->tab = tab;
    if (x->patcher) {
        makeContent(x);
        refilter(x);
    }
}

void explorer_viewbyicon(Explorer *x) { setTab(x, 1); }
void explorer_viewbyname(Explorer *x) { setTab(x, 2); }

void zoom(Explorer *x, long by)
{
    x->iconSize[0] += by;
    x->iconSize[1] += by;
    prefs().iconwidth = x->iconSize[0];
    prefs().iconheight = x->iconSize[1];
    if (x->content && x->tab == 1) {
        object_attr_setlong(x->content, gensym("xsize"), x->iconSize[0]);
        object_attr_setlong(x->content, gensym("ysize"), x->iconSize[1]);
    }
}

void explorer_iconzoomin(Explorer *x)
{
    if (x->tab == 1 && x->iconSize[0] < 100)
        zoom(x, 1);
}
void explorer_iconzoomout(Explorer *x)
{
    if (x->tab == 1 && x->iconSize[0] > 25)
        zoom(x, -1);
}

void toggle(t_atom_long &preference) { preference = !preference; }
void explorer_option_createobjectbox(Explorer *) { toggle(prefs().createobjectbox); }
void explorer_option_hideaftercreate(Explorer *) { toggle(prefs().hideaftercreate); }
void explorer_option_movebelowtarget(Explorer *) { toggle(prefs().movebelowtarget); }
void explorer_option_listexamples(Explorer *x)
{
    toggle(prefs().listexamples);
    refilter(x);
}

/* The enabler of a command: whether it is enabled, and its tick in *checked. */
long enabler(Explorer *x, t_symbol *command, char *checked)
{
    const std::string c = command ? command->s_name : "";
    char tick = 0;
    long enabled = 1;
    if (c == "showdetails")
        tick = x->detailsShown;
    else if (c == "makeone")
        enabled = canMakeOne(x);
    else if (c == "help" || c == "reference")
        enabled = selectedName(x) != nullptr;
    else if (c == "viewbyicon")
        tick = x->tab == 1;
    else if (c == "viewbyname")
        tick = x->tab == 2;
    else if (c == "iconzoomin")
        enabled = x->tab == 1 && x->iconSize[0] < 100;
    else if (c == "iconzoomout")
        enabled = x->tab == 1 && x->iconSize[0] > 25;
    else if (c == "explorer_option_createobjectbox")
        tick = prefs().createobjectbox != 0;
    else if (c == "explorer_option_hideaftercreate") {
        enabled = !x->owner;
        tick = prefs().hideaftercreate != 0;
    } else if (c == "explorer_option_movebelowtarget") {
        enabled = !x->owner;
        tick = prefs().movebelowtarget != 0;
    } else if (c == "explorer_option_listexamples")
        tick = prefs().listexamples != 0;
    else
        enabled = 0;
    if (checked)
        *checked = tick;
    return enabled;
}

long explorer_updatecommand(Explorer *x, t_symbol *command, char *handled)
{
    if (handled)
        *handled = 1;
    return enabler(x, command, nullptr);
}

/* ---- making ---- */

void *explorer_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<Explorer *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->state = new ExplorerFilterState;
    x->tab = prefs().tab == 0 ? 1 : prefs().tab;
    x->iconSize[0] = prefs().iconwidth;
    x->iconSize[1] = prefs().iconheight;
    x->detailsShown = 1;
    if (!g_queries)
        querykind_init(&g_queries);
    x->query = g_queries && linklist_getsize(g_queries) > 0 ? static_cast<t_object *>(linklist_getindex(g_queries, 0))
                                                           : nullptr;
    return x;
}

void explorer_free(Explorer *x)
{
    if (x->target)
        object_detach_byptr(x, x->target);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        t_object *patcher = x->patcher;
        forgetWindow(x);
        object_free(patcher);
    }
    delete x->state;
}

template <t_atom_long Preferences::*Field>
t_zov_err getLong(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(1, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, prefs().*Field);
    *argc = 1;
    return ZOV_ERR_NONE;
}

template <t_atom_long Preferences::*Field>
t_zov_err setLong(t_object *, t_object *, long argc, t_atom *argv)
{
    if (argc >= 1 && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT))
        prefs().*Field = atom_getlong(argv);
    return ZOV_ERR_NONE;
}

t_zov_err getRect(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, prefs().rect[i]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

/* Whole numbers, as the window is placed; a rectangle without width or height is the default
   one, anything not finite is refused. */
t_zov_err setRect(t_object *, t_object *, long argc, t_atom *argv)
{
    if (argc < 4)
        return ZOV_ERR_NONE;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = atom_getfloat(argv + i);
        if (!std::isfinite(r[i])) {
            std::memcpy(prefs().rect, kDefaultRect, sizeof r);
            return ZOV_ERR_NONE;
        }
        r[i] = std::trunc(std::clamp(r[i], -32767.0, 32767.0));
    }
    if (r[2] <= 0 || r[3] <= 0)
        std::memcpy(r, kDefaultRect, sizeof r);
    std::memcpy(prefs().rect, r, sizeof r);
    return ZOV_ERR_NONE;
}

void definePreferences()
{
    struct LongPreference {
        const char *name, *label;
        method get, set;
    };
    const LongPreference longs[] = {
        {"explorer_startup", "Explorer Window at Startup", zov::asMethod(&getLong<&Preferences::startup>),
         zov::asMethod(&setLong<&Preferences::startup>)},
        {"explorer_iconwidth", "Explorer Icon Width", zov::asMethod(&getLong<&Preferences::iconwidth>),
         zov::asMethod(&setLong<&Preferences::iconwidth>)},
        {"explorer_iconheight", "Explorer Icon Height", zov::asMethod(&getLong<&Preferences::iconheight>),
         zov::asMethod(&setLong<&Preferences::iconheight>)},
        {"explorer_tab", "Explorer Tab", zov::asMethod(&getLong<&Preferences::tab>), zov::asMethod(&setLong<&Preferences::tab>)},
        {"explorer_createobjectbox", "Explorer Create Object Box", zov::asMethod(&getLong<&Preferences::createobjectbox>),
         zov::asMethod(&setLong<&Preferences::createobjectbox>)},
        {"explorer_hideaftercreate", "Explorer Hide After Create Object",
         zov::asMethod(&getLong<&Preferences::hideaftercreate>), zov::asMethod(&setLong<&Preferences::hideaftercreate>)},
        {"explorer_movebelowtarget", "Explorer Show Below Target", zov::asMethod(&getLong<&Preferences::movebelowtarget>),
         zov::asMethod(&setLong<&Preferences::movebelowtarget>)},
        {"explorer_listexamples", "Explorer List Patchers in Examples Folder",
         zov::asMethod(&getLong<&Preferences::listexamples>), zov::asMethod(&setLong<&Preferences::listexamples>)},
    };
    preferences_define("explorer_rect", "atom", "Explorer Window Location", "rect", "Explorer", 0,
                       zov::asMethod(&getRect), zov::asMethod(&setRect), 0);
    for (const LongPreference &p : longs)
        preferences_define(p.name, "long", p.label, std::strcmp(p.name, "explorer_startup") == 0 ? "onoff" : "", "Explorer",
                           0, p.get, p.set, 0);
}

} // namespace

ExplorerLook explorerLook(t_object *explorer)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    ExplorerLook look;
    for (int i = 0; i < kExplorerTags; ++i) {
        look.tags.push_back(x->state->selected[static_cast<size_t>(i)]);
        t_rect r{};
        if (x->tags[i])
            jbox_get_patching_rect(x->tags[i], &r);
        look.tagRects.push_back({r.x, r.y, r.width, r.height});
    }
    t_rect c{};
    if (x->content)
        jbox_get_patching_rect(x->content, &c);
    look.contentRect = {c.x, c.y, c.width, c.height};
    look.countText = x->countText ? x->countText->s_name : "";
    look.search = x->state->search;
    return look;
}

void explorerType(t_object *explorer, const char *text)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    if (x->filter)
        object_notify(x->filter, gensym("searchtext"), gensym(text));
}

std::pair<bool, bool> explorerCommandState(t_object *explorer, const char *command)
{
    char checked = 0;
    const bool enabled = enabler(reinterpret_cast<Explorer *>(explorer), gensym(command), &checked) != 0;
    return {enabled, checked != 0};
}

void explorerClickTag(t_object *explorer, int tag, bool shift)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    if (tag >= 0 && tag < kExplorerTags)
        selectTag(x, tag, shift);
}

void insertObjectInView(t_object *view, t_symbol *name, const double *point)
{
    if (!view || !name)
        return;
    if (zgetfn(view, gensym("insertincenter"))) {
        if (point)
            object_method(view, gensym("insertincenter"), name, 1L, &point[0], &point[1]);
        else
            object_method(view, gensym("insertincenter"), name, 1L);
        return;
    }
    /* Until the view inserts by itself: the class's own box, else an object box typed with the
       name, at the point given or near the top left. */
    t_object *patcher = patcherview_get_patcher(view);
    if (!patcher)
        return;
    t_class *c = class_findbyname(gensym("box"), name);
    const bool at = point && (point[0] != 0 || point[1] != 0);
    const double px = at ? point[0] : 40, py = at ? point[1] : 40;
    if (c && class_is_ui(c))
        newobject_sprintf(patcher, "@zovclass %s @patching_rect %.2f %.2f 100 22", name->s_name, px, py);
    else
        newobject_sprintf(patcher, "@zovclass newobj @patching_rect %.2f %.2f 100 22 @text %s", px, py,
                          quoted(name->s_name).c_str());
}

void explorer_initclass()
{
    if (g_class)
        return;
    t_class *c = class_new("explorer", zov::asMethod(&explorer_new), zov::asMethod(&explorer_free), sizeof(Explorer),
                           nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&explorer_show), "show", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_makeview), "makeview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_settarget), "settarget", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_updatecommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    const struct {
        const char *name;
        method m;
    } commands[] = {
        {"showdetails", zov::asMethod(&explorer_showdetails)},
        {"makeone", zov::asMethod(&explorer_makeone)},
        {"viewbyicon", zov::asMethod(&explorer_viewbyicon)},
        {"viewbyname", zov::asMethod(&explorer_viewbyname)},
        {"iconzoomin", zov::asMethod(&explorer_iconzoomin)},
        {"iconzoomout", zov::asMethod(&explorer_iconzoomout)},
        {"explorer_option_createobjectbox", zov::asMethod(&explorer_option_createobjectbox)},
        {"explorer_option_hideaftercreate", zov::asMethod(&explorer_option_hideaftercreate)},
        {"explorer_option_movebelowtarget", zov::asMethod(&explorer_option_movebelowtarget)},
        {"explorer_option_listexamples", zov::asMethod(&explorer_option_listexamples)},
    };
    for (const auto &command : commands)
        class_addmethod(c, command.m, command.name, 0);
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr, offsetof(Explorer, owner)));
    class_register(gensym("box"), c);
    g_class = c;
    definePreferences();
}

} // namespace zov::browserui
