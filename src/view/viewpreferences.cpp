#include "view/viewpreferences.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/liveobjects.h"

namespace zov::view {

t_object *applicationObject()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    return app && live_object_contains(app) ? app : nullptr;
}

bool preferenceOn(const char *name, bool fallback)
{
    t_object *app = applicationObject();
    if (!app)
        return fallback;
    t_symbol *s = gensym(name);
    if (!object_attr_get(app, s))
        return fallback;
    return object_attr_getlong(app, s) != 0;
}

} // namespace zov::view
