/* What a subpatcher box does with views: the patcher views it shows its patcher in, one per
   outer view that asks ("internalnewpatcherview"), whose canvas the outer view's box
   component holds; new window views of its patcher ("editobject", the context menu's second
   item, a double click on empty space in the box); the context menu's items; and the
   transform into an object box. The views inside the box and the settings they follow (the
   contents' offset, scroll bars, border, click-through and drag-scrolling) are the box-view
   record's (boxview.cpp): this box answers its questions ("candisplayview", "getboxview").
   Headless the view class makes nothing, so the box shows nothing. */
#include "box/bpatcher.h"
#include "box/boxview.h"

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

long bpatcherDisplaysView(t_jbpatcher *x) { return x && x->b_shown ? jboxview_display_containingview(&x->b_box) : 0; }

void bpatcherFreeContainedViews(t_jbpatcher *x)
{
    if (x)
        freeContainedViews(&x->b_box);
}

void addViewMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&bpatcherDisplaysView), "displaycontainingview", ATOM_NOTCALLABLE, 0);
    addBoxViewMouseMessages(c);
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
    t_object *inner = x && x->b_shown ? jboxview_find_containedview(&x->b_box, view) : nullptr;
    if (!inner)
        return;
    const t_pt offset = boxViewOffset(&x->b_box);
    if (!hitsInnerBox(x, inner, {pt.x - offset.x, pt.y - offset.y}))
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
