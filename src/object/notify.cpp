#include "object/notify.h"

extern "C" t_zov_err object_notify(void *sender, t_symbol *, void *)
{
    auto *x = static_cast<t_object *>(sender);
    if (!x || x->o_magic != OBJECT_VALIDITY)
        return ZOV_ERR_GENERIC;
    /* Nothing can attach to an object before registration exists: no client to reach. */
    return ZOV_ERR_NONE;
}
