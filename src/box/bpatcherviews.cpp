/* What a subpatcher box does with views: the patcher views it shows its patcher in, one per
   outer view that asks ("internalnewpatcherview"), whose canvas the outer view's box
   component holds; new window views of its patcher ("editobject", the context menu's second
   item, a double click on empty space in the box); the context menu's items; and the
   transform into an object box; and the box-view settings those inner views follow (the
   contents' offset, scroll bars, border, click-through and drag-scrolling).

   The views inside the box are kept here by outer view, on the main thread only (views are
   made and freed there). Headless the view class makes nothing, so the box shows nothing. */
#include "box/bpatcher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxinternal.h"
#include "data/dictionary.h"
#include "data/transforms.h"
#include "files/patcherload.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::box;

namespace {

/* (outer view, the view inside the box there) for each box that shows its patcher. */
using ContainedViews = std::vector<std::pair<t_object *, t_object *>>;

std::unordered_map<t_jbpatcher *, ContainedViews> &containedViews()
{
    static std::unordered_map<t_jbpatcher *, ContainedViews> views;
    return views;
}

t_object *containedIn(t_jbpatcher *x, t_object *outer)
{
    auto found = containedViews().find(x);
    if (found == containedViews().end())
        return nullptr;
    for (const auto &[o, inner] : found->second)
        if (o == outer)
            return inner;
    return nullptr;
}

/* Scrolls a view inside the box to the box's offset (views without "updateoffset" are left). */
void applyOffset(t_object *inner, t_pt offset)
{
    using UpdateOffset = void (*)(t_object *, double, double);
    if (method m = zgetfn(inner, gensym("updateoffset")))
        reinterpret_cast<UpdateOffset>(reinterpret_cast<void (*)()>(m))(inner, offset.x, offset.y);
}

void applySettings(t_jbpatcher *x, t_object *inner)
{
    object_attr_setchar(inner, gensym("enablehscroll"), x->b_enablehscroll);
    object_attr_setchar(inner, gensym("enablevscroll"), x->b_enablevscroll);
    applyOffset(inner, x->b_offset);
}

/* The views inside the box now (a copy: a view's answer may change the table). */
ContainedViews viewsOf(t_jbpatcher *x)
{
    auto found = containedViews().find(x);
    return found == containedViews().end() ? ContainedViews() : found->second;
}

t_zov_err setOffset(t_jbpatcher *x, void *, long argc, t_atom *argv)
{
    if (argc != 2 || !argv)
        return ZOV_ERR_GENERIC;
    const t_pt offset{atom_getfloat(argv), atom_getfloat(argv + 1)};
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return ZOV_ERR_GENERIC;
    x->b_offset = offset;
    for (const auto &v : viewsOf(x))
        applyOffset(v.second, offset);
    return ZOV_ERR_NONE;
}

/* The scroll-bar settings reach every view inside the box. */
t_zov_err setScrollFlag(t_jbpatcher *x, char *flag, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    *flag = atom_getlong(argv) ? 1 : 0;
    for (const auto &v : viewsOf(x))
        applySettings(x, v.second);
    return ZOV_ERR_NONE;
}

t_zov_err setHScroll(t_jbpatcher *x, void *, long argc, t_atom *argv) { return setScrollFlag(x, &x->b_enablehscroll, argc, argv); }
t_zov_err setVScroll(t_jbpatcher *x, void *, long argc, t_atom *argv) { return setScrollFlag(x, &x->b_enablevscroll, argc, argv); }

void addFlag(t_class *c, const char *name, method set, long offset, const char *label, const char *category)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, set, offset));
    class_attr_addattr_parse(c, name, "default", gensym("long"), 0, "0");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, ("\"" + std::string(label) + "\"").c_str());
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, category);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

/* A view of the shown patcher in a window of its own, made visible. */
void openWindowView(t_jbpatcher *x)
{
    if (!x->b_shown)
        return;
    t_atom a = zov::objectAtom(x->b_shown);
    if (auto *view = static_cast<t_object *>(object_new_typed(names().nobox, gensym("patcherview"), 1, &a)))
        object_method(view, gensym("vis"));
}

/* Whether the point (in the inner view's canvas) lies on a box of the shown patcher, the
   front-most boxes tried first. */
bool hitsInnerBox(t_jbpatcher *x, t_object *inner, t_pt pt)
{
    for (t_object *b = jpatcher_get_lastobject(x->b_shown); b; b = jbox_get_prevobject(b)) {
        if (jbox_get_hidden(b) || jbox_hiddenforview(asBox(b), inner))
            continue;
        long result = 0, index = 0;
        jbox_hittest(asBox(b), inner, 0, &result, &index, pt.x, pt.y);
        if (result)
            return true;
    }
    return false;
}

t_symbol *menuItem(const char *format, const char *name)
{
    char text[2048];
    zov::snprintf_tr(text, sizeof text, format, name);
    return gensym(text);
}

/* Item 1 for a patcher made here: a new untitled patcher holding a copy of its contents. */
void newPatcherWithContents(t_jbpatcher *x)
{
    auto *made = reinterpret_cast<t_jpatcher *>(jpatcher_newdefault());
    t_dictionary *d = made ? dictionary_new() : nullptr;
    if (!d)
        return;
    jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(x->b_shown), d);
    jpatcher_pastefromdictionary(made, d);
    object_free(d);
    jpatcher_vis_imp(made, 1);
}

} // namespace

namespace zov::box {

long bpatcherDisplaysView(t_jbpatcher *x) { return x && x->b_shown ? 1 : 0; }

void bpatcherNewContainedView(t_jbpatcher *x, t_object *outer)
{
    if (!x || !x->b_shown || !outer || containedIn(x, outer))
        return;
    t_atom a[2] = {zov::objectAtom(x->b_shown), zov::symbolAtom(names().empty)};
    auto *inner = static_cast<t_object *>(object_new_typed(names().nobox, gensym("patcherview"), 2, a));
    if (!inner)
        return;
    containedViews()[x].emplace_back(outer, inner);
    void *canvas = nullptr;
    object_method(inner, gensym("patchercomponent"), &canvas);
    object_method(outer, gensym("setcontainedcomponent"), x, canvas);
    applySettings(x, inner);
}

void bpatcherFreeContainedView(t_jbpatcher *x, t_object *outer)
{
    auto found = containedViews().find(x);
    if (found == containedViews().end())
        return;
    ContainedViews &views = found->second;
    auto at = std::find_if(views.begin(), views.end(), [outer](const auto &v) { return v.first == outer; });
    if (at == views.end())
        return;
    t_object *inner = at->second;
    views.erase(at);
    if (views.empty())
        containedViews().erase(found);
    object_free(inner);
}

void bpatcherFreeContainedViews(t_jbpatcher *x)
{
    auto found = containedViews().find(x);
    if (found == containedViews().end())
        return;
    ContainedViews views = std::move(found->second);
    containedViews().erase(found);
    for (const auto &v : views)
        object_free(v.second);
}

void addContainedViewAttributes(t_class *c)
{
    class_addattr(c, attr_offset_array_new("offset", gensym("float64"), 2, 0, nullptr, zov::asMethod(&setOffset), 0,
                                           static_cast<long>(offsetof(t_jbpatcher, b_offset))));
    class_attr_addattr_parse(c, "offset", "default", gensym("atom"), 0, "0. 0.");
    class_attr_addattr_parse(c, "offset", "label", gensym("symbol"), 0, "Offset");
    class_attr_addattr_parse(c, "offset", "category", gensym("symbol"), 0, "Appearance");
    class_attr_addattr_parse(c, "offset", "save", gensym("long"), 0, "1");
    addFlag(c, "lockeddragscroll", nullptr, offsetof(t_jbpatcher, b_lockeddragscroll),
            "Enable Drag-Scrolling when Locked", "Behavior");
    addFlag(c, "clickthrough", nullptr, offsetof(t_jbpatcher, b_clickthrough), "Click-through", "Behavior");
    addFlag(c, "enablehscroll", zov::asMethod(&setHScroll), offsetof(t_jbpatcher, b_enablehscroll),
            "Enable Horizontal Scrollbar", "Behavior");
    addFlag(c, "enablevscroll", zov::asMethod(&setVScroll), offsetof(t_jbpatcher, b_enablevscroll),
            "Enable Vertical Scrollbar", "Behavior");
    addFlag(c, "border", nullptr, offsetof(t_jbpatcher, b_border), "Border", "Appearance");
    class_attr_addattr_parse(c, "border", "paint", gensym("long"), 0, "1");
}

void addViewMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&bpatcherDisplaysView), "displaycontainingview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&bpatcherNewContainedView), "internalnewpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&bpatcherFreeContainedView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jbpatcher_mousedoubleclick), "mousedoubleclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jbpatcher_contextmenu), "contextmenu", ATOM_NOTCALLABLE, 0);
    class_addtransform(c, zov::asMethod(&jbpatcher_transform_topatcher), "transform_topatcher", nullptr,
                       "Bpatcher to Patcher", nullptr);
}

} // namespace zov::box

extern "C" {

void jbpatcher_editobject(t_jbpatcher *x)
{
    if (x)
        openWindowView(x);
}

void jbpatcher_mousedoubleclick(t_jbpatcher *x, t_object *view, t_pt pt, long)
{
    t_object *inner = x && x->b_shown ? containedIn(x, view) : nullptr;
    if (!inner)
        return;
    if (!hitsInnerBox(x, inner, {pt.x - x->b_offset.x, pt.y - x->b_offset.y}))
        openWindowView(x);
}

void jbpatcher_contextmenu(t_jbpatcher *x, long *count, t_symbol **items)
{
    if (!x || !count)
        return;
    if (*count == 0) {
        if (!x->b_shown || !items)
            return;
        const char *shown = x->b_embed ? str_tr("Embedded Patcher") : x->b_name->s_name;
        items[0] = menuItem(x->b_fromfile && !x->b_embed ? "Open Original %s" : "New Patcher With Contents of %s", shown);
        items[1] = menuItem("New View of %s", shown);
        *count = 2;
        return;
    }
    if (!x->b_shown)
        return;
    if (*count == 2) {
        openWindowView(x);
    } else if (*count == 1 && x->b_fromfile && !x->b_embed) {
        if (auto *opened = static_cast<t_object *>(fileload(x->b_name->s_name, x->b_path)); opened && jpatcher_is_patcher(opened))
            jpatcher_vis_imp(reinterpret_cast<t_jpatcher *>(opened), 1);
    } else if (*count == 1) {
        newPatcherWithContents(x);
    }
}

void *jbpatcher_transform_topatcher(t_jbpatcher *x, t_symbol *, t_dictionary **d)
{
    if (!d)
        return nullptr;
    *d = nullptr;
    if (!x)
        return nullptr;
    if (!x->b_shown) {
        *d = dictionary_fromtext("@zovclass patcher");
    } else if (x->b_embed) {
        *d = dictionary_fromtext("@zovclass newobj @text patcher");
        if (*d)
            jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(x->b_shown), *d);
    } else {
        // The name goes in as one value: a name holding "@" or spaces adds no entries.
        *d = dictionary_fromtext("@zovclass newobj");
        if (*d)
            dictionary_appendsym(*d, gensym("text"), x->b_name);
    }
    return *d;
}

} // extern "C"
