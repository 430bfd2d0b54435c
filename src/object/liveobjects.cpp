#include "object/liveobjects.h"

#include <mutex>
#include <unordered_set>

#include "kernel/console.h"

namespace zov {

namespace {

struct Registry {
    std::mutex lock; /* guards headers */
    std::unordered_set<const void *> headers;
};

Registry &registry()
{
    static Registry *instance = new Registry; /* outlives every static object that frees objects */
    return *instance;
}

} // namespace

void live_object_add(const void *x)
{
    if (!x)
        return;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.headers.insert(x);
}

void live_object_remove(const void *x)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.headers.erase(x);
}

bool live_object_contains(const void *x)
{
    if (!x)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.headers.count(x) != 0;
}

t_object *symbol_bound_object(const t_symbol *s)
{
    if (!s || !live_object_contains(s->s_thing))
        return nullptr;
    t_object *x = static_cast<t_object *>(s->s_thing);
    return x->o_magic == OBJECT_VALIDITY ? x : nullptr;
}

t_object *symbol_message_target(const t_symbol *s)
{
    if (!s)
        return nullptr;
    t_object *x = symbol_bound_object(s);
    if (!x)
        error("%s: no such object", s->s_name);
    return x;
}

} // namespace zov
