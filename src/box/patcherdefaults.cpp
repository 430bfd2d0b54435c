/* The per-patcher table of default values external code keeps (patcher_setdefault ...): key ->
   patcher -> atoms, the global value under the patcher -1. A lookup climbs the patcher's
   parents before it takes the global value. Patchers are keys by address, so a freed patcher's
   values go with it (forgetPatcherDefaults): a later patcher at that address starts empty. */
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "box/objectdefaults.h"
#include "kernel/memory.h"
#include "zov/patcher.h"

namespace zov::box {

namespace {

using Atoms = std::vector<t_atom>;

struct PatcherDefaults {
    std::mutex lock; // guards byKey
    std::map<t_symbol *, std::map<t_object *, Atoms>> byKey;
};

PatcherDefaults &table()
{
    static PatcherDefaults *t = new PatcherDefaults; // outlives patchers freed by static teardown
    return *t;
}

t_object *globalKey() { return reinterpret_cast<t_object *>(static_cast<intptr_t>(-1)); }
t_object *keyOf(t_object *patcher) { return patcher ? patcher : globalKey(); }

} // namespace

void forgetPatcherDefaults(t_object *patcher)
{
    if (!patcher)
        return;
    std::lock_guard hold(table().lock);
    for (auto &[key, byPatcher] : table().byKey)
        byPatcher.erase(patcher);
}

} // namespace zov::box

using namespace zov::box;

extern "C" {

long patcher_setdefault(t_object *patcher, t_symbol *key, long argc, t_atom *argv)
{
    if (!key || argc < 0 || argc > DEFAULTS_MAX_ATOMS || (argc > 0 && !argv))
        return -1;
    std::lock_guard hold(table().lock);
    table().byKey[key][keyOf(patcher)].assign(argv, argv + argc);
    return 0;
}

long patcher_getdefault(t_object *patcher, t_symbol *key, long *argc, t_atom **argv)
{
    if (!key || !argc || !argv)
        return -1;
    Atoms found;
    {
        std::lock_guard hold(table().lock);
        auto entry = table().byKey.find(key);
        if (entry == table().byKey.end())
            return -1;
        const auto &byPatcher = entry->second;
        bool have = false;
        // Parents are asked while the lock is held: a patcher is freed only after its
        // subpatchers, so the walk reads live patchers.
        for (t_object *p = patcher; p && p != globalKey() && !have; p = jpatcher_get_parentpatcher(p)) {
            auto it = byPatcher.find(p);
            if (it != byPatcher.end())
                found = it->second, have = true;
        }
        if (!have) {
            auto it = byPatcher.find(globalKey());
            if (it == byPatcher.end())
                return -1;
            found = it->second;
        }
    }
    if (!*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(t_atom) * (found.size() + 1))));
        if (!*argv)
            return -1;
    }
    if (!found.empty())
        std::memcpy(*argv, found.data(), sizeof(t_atom) * found.size());
    *argc = static_cast<long>(found.size());
    return 0;
}

long patcher_removedefault(t_object *patcher, t_symbol *key)
{
    if (!key)
        return -1;
    std::lock_guard hold(table().lock);
    auto entry = table().byKey.find(key);
    if (entry == table().byKey.end() || entry->second.erase(keyOf(patcher)) == 0)
        return -1;
    if (entry->second.empty())
        table().byKey.erase(entry);
    return 0;
}

} // extern "C"
