/*
 * Keeps, for each attribute table address, the names in the order they were first stored, and
 * lists a table's keys by it. rememberAttribute fills an entry, attributeNamesInOrder reads it and
 * forgetAttributeOrder erases it. All three share one map, touched only under g_orderLock.
 */
#include "object/attributeorder.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "kernel/memory.h"

namespace zov::object {

namespace {

struct Order {
    // Holds the same symbols as known; the set only answers whether a name is already listed,
    // without a scan.
    std::vector<t_symbol *> names;
    std::unordered_set<t_symbol *> known;
};

std::mutex g_orderLock;
std::unordered_map<const t_hashtab *, Order> g_orders; /* guarded by g_orderLock */

} // namespace

void rememberAttribute(const t_hashtab *table, t_symbol *name)
{
    if (!table || !name)
        return;
    std::lock_guard<std::mutex> lock(g_orderLock);
    Order &order = g_orders[table];
    if (order.known.insert(name).second)
        order.names.push_back(name);
}

void forgetAttributeOrder(const t_hashtab *table)
{
    std::lock_guard<std::mutex> lock(g_orderLock);
    g_orders.erase(table);
}

std::vector<t_symbol *> attributeNamesInOrder(t_hashtab *table)
{
    std::vector<t_symbol *> out;
    if (!table)
        return out;
    {
        /* Class attributes are only ever added, each remembered: when the counts agree the
           remembered order is the whole table. */
        const auto size = static_cast<size_t>(hashtab_getsize(table));
        std::lock_guard<std::mutex> lock(g_orderLock);
        auto found = g_orders.find(table);
        if (found != g_orders.end() && found->second.names.size() == size)
            return found->second.names;
    }
    long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return out;
    // Erasing from present both tests that a remembered name is still a key and leaves just the
    // unremembered ones for the last loop. With keys c, a, b and remembered a, b, the result is a,
    // b, c.
    std::unordered_set<t_symbol *> present(keys, keys + count);
    {
        std::lock_guard<std::mutex> lock(g_orderLock);
        auto found = g_orders.find(table);
        if (found != g_orders.end())
            for (t_symbol *name : found->second.names)
                if (present.erase(name))
                    out.push_back(name);
    }
    for (long i = 0; i < count; ++i)
        if (present.count(keys[i]))
            out.push_back(keys[i]);
    sysmem_freeptr(keys);
    return out;
}

} // namespace zov::object
