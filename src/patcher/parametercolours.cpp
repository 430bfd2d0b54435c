/* The table of named default colours. Classes register at start-up; the parameter layer reads
   from any thread, so one mutex guards the table. */
#include "patcher/parametercolours.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct ColourTable {
    std::mutex lock;
    std::map<std::pair<t_class *, t_symbol *>, t_symbol *> names; // guarded by lock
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
    t.names[{c, attrname}] = colorname;
}

t_symbol *class_parameter_get_default_color(t_class *c, t_symbol *attrname)
{
    ColourTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.names.find({c, attrname});
    return found == t.names.end() ? nullptr : found->second;
}

} // extern "C"
