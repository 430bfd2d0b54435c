/* The patcher's project and collective: attaching to a project (and forgetting it when the
   project is freed), the reference a patcher holds on its collective, the deferred unfreezing
   of a device's files (after the person has chosen, when they conflict with disk files), and
   telling a project that its patcher changed. */
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "files/projectservices.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

/* The project a device patcher unfreezes into: its top patcher's; null when there is nothing
   to unfreeze. */
t_object *unfreezeProject(t_jpatcher *x)
{
    if (!x || !x->collective)
        return nullptr;
    auto *top = asPatcher(jpatcher_get_toppatcher(x));
    return top ? top->project : nullptr;
}

} // namespace

extern "C" {

void jpatcher_setcoll(t_jpatcher *x, t_object *collective)
{
    if (!x)
        return;
    if (x->collective)
        xpcoll_dereference(reinterpret_cast<t_xpcoll *>(x->collective));
    x->collective = collective;
    if (collective)
        xpcoll_reference(reinterpret_cast<t_xpcoll *>(collective));
}

void jpatcher_setproject(t_jpatcher *x, t_object *project)
{
    if (!x)
        return;
    if (x->project)
        object_detach_byptr(x, x->project);
    x->project = project;
    if (project)
        object_attach_byptr(x, project);
}

void jpatcher_embedproject(t_jpatcher *x, t_object *project)
{
    if (!x)
        return;
    jpatcher_setproject(x, project);
    x->projectembedded = project ? 1 : 0;
    t_atom_long vol = 0;
    if (project && object_obex_lookuplong(x, gensym("###pluginvol###"), &vol) == ZOV_ERR_NONE)
        object_attr_setlong(project, gensym("pluginvol"), vol);
}

void jpatcher_parentpatcher_changed(t_jpatcher *x, t_object *obj)
{
    if (!x || !obj)
        return;
    const short vol = x->collective ? xpcoll_getvol(reinterpret_cast<t_xpcoll *>(x->collective))
                                    : static_cast<short>(x->vol);
    object_obex_storelong(x, gensym("vol"), vol);
    object_method(obj, gensym("parentpatcher_changed"), x);
}

void jpatcher_unfreeze(t_jpatcher *x)
{
    t_object *project = unfreezeProject(x);
    if (!project)
        return;
    eventcontext_begin(0, 0, 0, project);
    xpcoll_unfreezedevice(reinterpret_cast<t_xpcoll *>(x->collective), &x->ob, project);
    jpatcher_parentpatcher_changed(x, project);
    eventcontext_end();
}

void jpatcher_unfreeze_orask(t_jpatcher *x)
{
    t_object *project = unfreezeProject(x);
    if (!project)
        return;
    /* The device's copies would replace disk files that differ from them: the person chooses
       first, in the conflict window, whose closing unfreezes the device. */
    if (zgetfn(&x->ob, gensym("resolveconflicts"))) {
        eventcontext_begin(0, 0, 0, project);
        object_method(x->collective, gensym("initmerge"), nullptr);
        const auto conflicts = reinterpret_cast<t_atom_long>(object_method(x->collective, gensym("numconflicts")));
        eventcontext_end();
        if (conflicts > 0) {
            object_method(&x->ob, gensym("resolveconflicts"));
            return;
        }
    }
    jpatcher_unfreeze(x);
}

} // extern "C"
