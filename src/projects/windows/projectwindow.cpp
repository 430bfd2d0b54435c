/* The project window: a locked patcher holding the project view box with the project as its
   model, a one-pixel separator and the details box below it, laid out by the project as its
   first view changes size. The project hears the window patcher's "free" and the view's
   "rect" changes; what it does then is the project's own (the model's layout and closing). */
#include "projects/windows/projectwindows.h"

#include <string>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "projects/project.h"
#include "projects/projectwindowseam.h"
#include "projects/windows/projectview.h"
#include "projects/windows/windowpatchers.h"
#include "zov/patcher.h"

namespace zov::projectwindows {

namespace {

constexpr double kDefaultLeft = 100, kDefaultTop = 100;

void attachProject(t_project *x, t_object *o) { attachRegistering(&x->ob, o); }

/* A box of a class that may not be in the program: null without it. */
t_object *optionalBox(t_object *patcher, const char *cls, const std::string &rest)
{
    if (!class_findbyname(gensym("box"), gensym(cls)))
        return nullptr;
    return newobject_sprintf(patcher, "@zovclass %s %s", cls, rest.c_str());
}

t_object *makeWindowPatcher(t_project *x)
{
    double r[4] = {x->viewrect[0], x->viewrect[1], x->viewrect[2], x->viewrect[3]};
    if (!(r[2] > 0) || !(r[3] > 0)) {
        r[2] = 300;
        r[3] = 500;
    }
    if (r[0] == 0 && r[1] == 0) {
        r[0] = kDefaultLeft;
        r[1] = kDefaultTop;
    }
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", r[0],
                                         r[1], r[2], r[3]);
    t_object *patcher = newLockedWindowPatcher(d);
    if (!patcher)
        return nullptr;
    /* Set as one symbol, after the patcher is made: a name is never read as "@" keys. */
    jpatcher_set_title(patcher, x->name ? x->name : gensym("Project"));
    object_attr_setlong(patcher, gensym("noedit"), 1);
    return patcher;
}

void fillWindow(t_project *x, t_object *patcher)
{
    const double width = x->viewrect[2] > 0 ? x->viewrect[2] : 300;
    const double height = x->viewrect[3] > 0 ? x->viewrect[3] : 500;
    x->projectview = newobject_sprintf(patcher, "@zovclass projectview @patching_rect 0 0 %.6f %.6f", width, height);
    if (x->projectview)
        object_attr_setobj(x->projectview, gensym("model"), &x->ob);
    x->separatorbox = optionalBox(patcher, "markup",
                                  "@patching_rect 0 0 1 1 @bgcolor 0.35 0.35 0.35 1. @hidden 1 @ignoreclick 1");
    x->detailsbox = optionalBox(patcher, "markup", "@patching_rect 0 0 1 1 @hidden 1 @textcolor 0.9 0.9 0.9 1.");
}

} // namespace

t_object *newLockedWindowPatcher(t_dictionary *d)
{
    if (!d)
        return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    if (patcher)
        jpatcher_set_locked(patcher, 1);
    return patcher;
}

void attachRegistering(t_object *client, t_object *to)
{
    if (object_attach_byptr_register(client, to, gensym("nobox")) != ZOV_ERR_NONE) {
        object_register(gensym("nobox"), symbol_unique(), to);
        object_attach_byptr(client, to);
    }
}

void showProjectWindow(t_project *x)
{
    if (!x)
        return;
    if (x->window) {
        object_method(x->window, gensym("vis"));
        return;
    }
    t_object *patcher = makeWindowPatcher(x);
    if (!patcher)
        return;
    x->window = patcher;
    attachProject(x, patcher);
    fillWindow(x, patcher);
    object_method(patcher, gensym("vis"));
    if (!x->window)
        return; /* the window went while it opened */
    if (t_object *view = jpatcher_get_firstview(patcher))
        attachProject(x, view);
    project_resized(x);
}

} // namespace zov::projectwindows
