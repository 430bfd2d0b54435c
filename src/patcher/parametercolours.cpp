/* The table of named default colours. Classes register at start-up; the parameter layer reads
   from any thread, so one mutex guards the table. */
#include "patcher/parametercolours.h"

#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct ColourTable {
    std::mutex lock;
    std::map<std::pair<t_class *, t_symbol *>, t_symbol *> names; // guarded by lock
    std::vector<std::pair<t_class *, t_symbol *>> order;            // guarded by lock; first registrations
};

ColourTable &table()
{
    static ColourTable *t = new ColourTable;
    return *t;
}

} // namespace

extern "C" {

void class_parameter_register_default_color(t_class *c, t_symbol *attrname, t_symbol *colorname)
{
    if (!c || !attrname || !colorname)
        return;
    ColourTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.names.emplace(std::make_pair(c, attrname), colorname).second)
        t.order.emplace_back(c, attrname);
    else
        t.names[{c, attrname}] = colorname;
}

void class_parameter_default_colors_walk(void (*fn)(t_class *c, t_symbol *attrname, t_symbol *colorname, void *arg),
                                         void *arg)
{
    if (!fn)
        return;
    std::vector<std::tuple<t_class *, t_symbol *, t_symbol *>> copy;
    {
        ColourTable &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        for (const auto &key : t.order)
            copy.emplace_back(key.first, key.second, t.names[key]);
    }
    for (const auto &[c, attrname, colorname] : copy)
        fn(c, attrname, colorname, arg);
}

t_symbol *class_parameter_get_default_color(t_class *c, t_symbol *attrname)
{
    ColourTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.names.find({c, attrname});
    return found == t.names.end() ? nullptr : found->second;
}

} // extern "C"
