/* Categories and their classes keep their sorted order on every insert, so readers never sort.
   "oblist" may come from a patcher on the timer thread while the object browser reads on the
   main thread: one lock guards the registry. */

#include "app/finder.h"

#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"

namespace {

struct Category {
    t_symbol *name;
    std::vector<t_symbol *> classes;
};

std::mutex g_finderLock;
std::vector<Category> g_categories; /* guarded by g_finderLock */

bool before(t_symbol *a, t_symbol *b) { return strcasecmp(a->s_name, b->s_name) < 0; }

/* After every name that sorts the same, so equal names keep the order they came in. */
template <typename T, typename Name> typename std::vector<T>::iterator sortedSlot(std::vector<T> &v, t_symbol *s, Name name)
{
    return std::upper_bound(v.begin(), v.end(), s, [&](t_symbol *key, const T &item) { return before(key, name(item)); });
}

void handOut(const std::vector<t_symbol *> &names, long *count, t_symbol ***out)
{
    *count = 0;
    *out = nullptr;
    if (names.empty())
        return;
    auto *array = reinterpret_cast<t_symbol **>(sysmem_newptr(names.size() * sizeof(t_symbol *)));
    if (!array)
        return;
    std::copy(names.begin(), names.end(), array);
    *count = static_cast<long>(names.size());
    *out = array;
}

} // namespace

extern "C" {

void finder_symaddclass(t_symbol *category, t_symbol *classname)
{
    // A missing argument of "oblist" arrives as the empty symbol: no nameless entries.
    if (!category || !classname || !*category->s_name || !*classname->s_name)
        return;
    std::lock_guard<std::mutex> hold(g_finderLock);
    auto found = std::find_if(g_categories.begin(), g_categories.end(),
                              [&](const Category &c) { return c.name == category; });
    if (found == g_categories.end())
        found = g_categories.insert(sortedSlot(g_categories, category, [](const Category &c) { return c.name; }),
                                    Category{category, {}});
    std::vector<t_symbol *> &classes = found->classes;
    classes.insert(sortedSlot(classes, classname, [](t_symbol *s) { return s; }), classname);
}

void finder_test(void)
{
    std::lock_guard<std::mutex> hold(g_finderLock);
    for (const Category &c : g_categories) {
        post("cat: %s", c.name->s_name);
        for (t_symbol *s : c.classes)
            post(" %s", s->s_name);
    }
}

void finder_getcategories(long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    std::vector<t_symbol *> all;
    {
        std::lock_guard<std::mutex> hold(g_finderLock);
        for (const Category &c : g_categories)
            all.push_back(c.name);
    }
    handOut(all, count, names);
}

void finder_getclasses(t_symbol *category, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    std::vector<t_symbol *> classes;
    {
        std::lock_guard<std::mutex> hold(g_finderLock);
        for (const Category &c : g_categories)
            if (c.name == category)
                classes = c.classes;
    }
    handOut(classes, count, names);
}

void finder_addclass(void) {}

} // extern "C"
