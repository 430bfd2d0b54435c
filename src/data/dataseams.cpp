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
    seams.isFillAttribute = [](t_object *, t_symbol *) -> long { return 0; };
    seams.dictionaryIsModern = [](struct dictionary *) -> long { return 1; };
    return seams;
}

DataSeams g_seams = makeDefaults();

} // namespace

DataSeams defaultDataSeams() { return makeDefaults(); }

const DataSeams &dataSeams() { return g_seams; }

void setDataSeams(const DataSeams &seams)
{
    DataSeams d = makeDefaults();
    DataSeams s = seams;
    keepDefaultWhenNull(s.publishInstanceCount, d.publishInstanceCount);
    keepDefaultWhenNull(s.applyStyle, d.applyStyle);
    keepDefaultWhenNull(s.registerDefault, d.registerDefault);
    keepDefaultWhenNull(s.makeDefaultsInstance, d.makeDefaultsInstance);
    keepDefaultWhenNull(s.isFillAttribute, d.isFillAttribute);
    keepDefaultWhenNull(s.dictionaryIsModern, d.dictionaryIsModern);
    g_seams = s;
}

} // namespace zov::data
