#include "view/viewpreferences.h"

#include "editing/editingseams.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"

namespace zov::view {

t_object *applicationObject()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    return app && live_object_contains(app) ? app : nullptr;
}

bool preferenceOn(const char *name, bool fallback) { return zov::editing::preferenceOn(name, fallback); }

} // namespace zov::view
