/*
 * Maps public box class names to private ones: setNamedBoxClass stores or erases an entry, and
 * namedBoxClass resolves a name against the classes defined at that moment, preferring a class of
 * the public name itself.
 */
#include "patcher/namedboxclasses.h"

#include <map>

#include "kernel/symbols.h"
#include "object/classes.h"

namespace zov::patcher {

namespace {

std::map<t_symbol *, t_symbol *> &namedBoxClassEntries()
{
    static std::map<t_symbol *, t_symbol *> entries;
    return entries;
}

bool boxClassDefined(t_symbol *name) { return name && class_findbyname(gensym("box"), name); }

} // namespace

void setNamedBoxClass(t_symbol *publicName, t_symbol *privateName)
{
    if (!publicName)
        return;
    if (privateName)
        namedBoxClassEntries()[publicName] = privateName;
    else
        namedBoxClassEntries().erase(publicName);
}

t_symbol *namedBoxClass(t_symbol *publicName)
{
    if (boxClassDefined(publicName))
        return publicName;
    const auto entry = namedBoxClassEntries().find(publicName);
    // An entry may precede its class: it gives null until that class is defined.
    return entry != namedBoxClassEntries().end() && boxClassDefined(entry->second) ? entry->second : nullptr;
}

} // namespace zov::patcher
