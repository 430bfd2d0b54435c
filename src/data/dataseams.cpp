/*
 * Holds the one table of function pointers through which dictionaries reach later layers. It is
 * built with every member filled, so callers can invoke a member without a null test. A
 * replacement is merged with a fresh default set, which keeps that rule.
 */
#include "data/dataseams.h"

#include "kernel/seamdefaults.h"

namespace zov::data {

namespace {

DataSeams makeDefaults()
{
    DataSeams seams;
    /* No diagnostic instance exists: nothing is published. */
    seams.publishInstanceCount = [](long) {};
    seams.applyStyle = [](t_object *, struct dictionary *) {};
    seams.registerDefault = [](t_class *, t_symbol *, t_symbol *) {};
    seams.makeDefaultsInstance = []() {};
    /* No object defaults are kept: no attribute has one, so none equals it. */
    seams.defaultValueOf = [](t_object *, t_symbol *, long *argc, t_atom **argv, char *mustfree) -> long {
        if (argc)
            *argc = 0;
        if (argv)
            *argv = nullptr;
        // Cleared so that a caller acting on the flag finds nothing to free.
        if (mustfree)
            *mustfree = 0;
        return -1;
    };
    seams.equalsDefault = [](t_object *, t_symbol *) -> long { return 0; };
    seams.isFillAttribute = [](t_object *, t_symbol *) -> long { return 0; };
    seams.dictionaryIsModern = [](struct dictionary *) -> long { return 1; };
    return seams;
}

DataSeams g_seams = makeDefaults();

} // namespace

DataSeams defaultDataSeams() { return makeDefaults(); }

const DataSeams &dataSeams() { return g_seams; }

// A null member returns to the built-in default, not to the function installed before. A layer
// changing one member must therefore start from a copy of dataSeams() to keep the others.
void setDataSeams(const DataSeams &seams)
{
    DataSeams d = makeDefaults();
    DataSeams s = seams;
    keepDefaultWhenNull(s.publishInstanceCount, d.publishInstanceCount);
    keepDefaultWhenNull(s.applyStyle, d.applyStyle);
    keepDefaultWhenNull(s.registerDefault, d.registerDefault);
    keepDefaultWhenNull(s.makeDefaultsInstance, d.makeDefaultsInstance);
    keepDefaultWhenNull(s.defaultValueOf, d.defaultValueOf);
    keepDefaultWhenNull(s.equalsDefault, d.equalsDefault);
    keepDefaultWhenNull(s.isFillAttribute, d.isFillAttribute);
    keepDefaultWhenNull(s.dictionaryIsModern, d.dictionaryIsModern);
    g_seams = s;
}

} // namespace zov::data
