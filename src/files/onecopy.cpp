/* fileload_unique finds an open document through the window layer's "jwind" iteration; until
   windows exist every call opens the file anew. */

#include "files/onecopy.h"

#include <mutex>

#include "files/patcherload.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

t_class *g_class = nullptr; // set once, by registerClass

void registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("onecopy", zov::asMethod(&onecopy_new), zov::asMethod(&onecopy_free),
                               sizeof(t_object), nullptr, 0);
        if (c && class_register(gensym("box"), c) == ZOV_ERR_NONE)
            g_class = c;
    });
}

} // namespace

extern "C" {

void onecopy_init(void) { registerClass(); }

void *onecopy_new(void)
{
    registerClass();
    return g_class ? object_alloc(g_class) : nullptr;
}

void onecopy_free(t_object *) {}

void *onecopy_fileload(const char *name, short path)
{
    if (!name)
        return nullptr;
    void *document = fileload_unique(name, path, 0, 1);
    if (document && object_getmethod(document, gensym("vis")))
        object_method(document, gensym("vis"));
    return document;
}

} // extern "C"
