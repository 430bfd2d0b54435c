#include "view/viewpreferences.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/liveobjects.h"

namespace zov::view {

namespace {

/* The application object when it defines the preference, else null. */
t_object *definingApplication(t_symbol *name)
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    if (!app || !live_object_contains(app) || !object_attr_get(app, name))
        return nullptr;
    return app;
}

} // namespace

bool preferenceOn(const char *name, bool fallback)
{
    t_symbol *s = gensym(name);
    t_object *app = definingApplication(s);
    return app ? object_attr_getlong(app, s) != 0 : fallback;
}

long preferenceLong(const char *name, long fallback)
{
    t_symbol *s = gensym(name);
    t_object *app = definingApplication(s);
    return app ? static_cast<long>(object_attr_getlong(app, s)) : fallback;
}

} // namespace zov::view
