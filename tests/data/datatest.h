/* What the data suites share: the object system started with the data layer, a class whose
   instances count their frees, and atoms read back from dictionaries. */
#ifndef ZOV_TESTS_DATA_DATATEST_H
#define ZOV_TESTS_DATA_DATATEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace zovtest {

class DataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
    }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

/* A registered class "countedthing" whose frees are counted; clonable when asked. */
struct Counted {
    t_object ob;
    long id;
};

inline long &countedFrees()
{
    static long frees = 0;
    return frees;
}

inline t_class *countedClass()
{
    static t_class *c = [] {
        auto freeFn = [](Counted *) { ++countedFrees(); };
        t_class *k = class_new("countedthing", nullptr, zov::asMethod(+freeFn), sizeof(Counted), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline t_object *newCounted(long id)
{
    auto *x = static_cast<Counted *>(object_alloc(countedClass()));
    x->id = id;
    return &x->ob;
}

/* The atoms stored under a key, converted, as a vector. */
inline std::vector<t_atom> atomsOf(t_dictionary *d, const char *key)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, gensym(key), &argc, &argv) != 0)
        return {};
    return std::vector<t_atom>(argv, argv + argc);
}

inline std::vector<std::string> orderedKeys(t_dictionary *d)
{
    long n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i)
        names.emplace_back(keys[i]->s_name);
    dictionary_freekeys(d, n, keys);
    return names;
}

} // namespace zovtest

#endif
