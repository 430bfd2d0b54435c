/* The patcher's project and collective: attaching to a project (and forgetting it when the
   project is freed), the reference a patcher holds on its collective, the deferred unfreezing
   of a device's files, and telling a project that its patcher changed. */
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
    if (!x || !x->collective)
        return;
    auto *top = asPatcher(jpatcher_get_toppatcher(x));
    t_object *project = top ? top->project : nullptr;
    if (!project)
        return;
    eventcontext_begin(0, 0, 0, project);
    xpcoll_unfreezedevice(reinterpret_cast<t_xpcoll *>(x->collective), &x->ob, project);
    jpatcher_parentpatcher_changed(x, project);
    eventcontext_end();
}

} // extern "C"
