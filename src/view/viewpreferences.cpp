/*
 * Looks up the application object through its symbol and reads whole-number preferences from it;
 * on/off preferences are passed on to the editing layer.
 */
#include "view/viewpreferences.h"

#include "editing/editingseams.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::view {

t_object *applicationObject()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    // The symbol may still hold a pointer to a freed object, hence the second check.
    return app && live_object_contains(app) ? app : nullptr;
}

bool preferenceOn(const char *name, bool fallback) { return zov::editing::preferenceOn(name, fallback); }

long preferenceLong(const char *name, long fallback)
{
    t_symbol *s = gensym(name);
    t_object *app = applicationObject();
    return app && object_attr_get(app, s) ? static_cast<long>(object_attr_getlong(app, s)) : fallback;
}

} // namespace zov::view
