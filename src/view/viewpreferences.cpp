#include "view/viewpreferences.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/liveobjects.h"

namespace zov::view {

bool preferenceOn(const char *name, bool fallback)
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    if (!app || !live_object_contains(app))
        return fallback;
    t_symbol *s = gensym(name);
    if (!object_attr_get(app, s))
        return fallback;
    return object_attr_getlong(app, s) != 0;
}

} // namespace zov::view
