/*
 * Checks the state the object system is in once it has started: its tables, the classes registered
 * in "nobox", their method objects and the special message records. It also covers what still
 * happens afterwards, namely a repeated start, a registration step added late and an object's
 * console output.
 */
#include "kernel/console.h"
#include "object/methodobject.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;

int g_lateSteps = 0;
void lateStep() { ++g_lateSteps; }

class ObexStartup : public ObjectSystemTest {};

TEST_F(ObexStartup, SecondStartDoesNothing)
{
    EXPECT_EQ(obex_init(), 0);
    zov::start_object_system();
    EXPECT_NE(zov::registration_namespaces(), nullptr);
    EXPECT_NE(zov::registration_pointer_map(), nullptr);
    // Read after both repeated start calls, so a repeat that dropped the map or changed its size
    // would show here.
    EXPECT_EQ(zov::registration_pointer_map()->slotcount, 3499);
}

TEST_F(ObexStartup, KernelAndObjectClassesAreRegisteredInNobox)
{
    for (const char *name : {"linklist", "hashtab", "hashtab_entry", "method_object", "object_reference"}) {
        t_class *c = class_getifloaded(gensym("nobox"), gensym(name));
        ASSERT_NE(c, nullptr) << name;
        // The class was found through the namespace; this checks that the class itself names the
        // same one.
        EXPECT_EQ(class_namespace(c), gensym("nobox")) << name;
    }
}

TEST_F(ObexStartup, ClassesMadeBeforeTheTablesHaveTheirMethodObjects)
{
    struct Case {
        const char *classname;
        const char *selector;
    };
    const Case cases[] = {{"method_object", "getname"}, {"linklist", "append"}, {"hashtab", "store"}};
    for (const Case &k : cases) {
        t_class *c = class_getifloaded(gensym("nobox"), gensym(k.classname));
        auto *mo = reinterpret_cast<t_method_object *>(class_getmethod_object(c, gensym(k.selector)));
        ASSERT_NE(mo, nullptr) << k.classname;
        EXPECT_EQ(method_object_getname(mo), gensym(k.selector));
        // The method object and the message record must agree on the function, since either can be
        // used to reach it.
        EXPECT_EQ(method_object_getmethod(mo), class_fastmess(c, gensym(k.selector))->m_fun);
    }
}

TEST_F(ObexStartup, SpecialRecordsAreFilled)
{
    struct Case {
        t_messlist *record;
        const char *name;
        method fn;
        char type;
    };
    const Case cases[] = {
        {zov::nonmethod_record(), "nonmethod", zov::asMethod(method_false), 0},
        {zov::free_record(), "free", zov::asMethod(object_free), 0},
        {zov::attr_getdump_record(), "g_mess_attr_getdump", zov::asMethod(object_attr_getdump), ATOM_VARLIST},
        {zov::attr_setvalueof_record(), "g_mess_attr_setvalueof", zov::asMethod(object_attr_setvalueof),
         ATOM_VARLIST},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.record->m_sym, gensym(k.name));
        EXPECT_EQ(k.record->m_fun, k.fn) << k.name;
        // Only the first type byte is compared; 0 there means an empty type list.
        EXPECT_EQ(k.record->m_type[0], k.type) << k.name;
    }
}

TEST_F(ObexStartup, StepAddedAfterStartUpRunsOnceAtOnce)
{
    zov::obex_add_registration_step(zov::ObexStep::Projects, &lateStep);
    // The first call runs the step at once, with no further start needed. Adding the same function
    // to the same step again is ignored, so the counter stays at 1.
    zov::obex_add_registration_step(zov::ObexStep::Projects, &lateStep);
    EXPECT_EQ(g_lateSteps, 1);
}

TEST_F(ObexStartup, ConsoleLinesOfAnObjectCarryItsClassName)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("speaker"));
    auto *x = static_cast<t_object *>(object_alloc(c));
    object_error(x, "hello");
    std::vector<zov::ConsoleLine> lines = zov::ConsoleSink::instance().take().lines;
    ASSERT_EQ(lines.size(), 1u);
    // The line's name field holds the class symbol, separate from the message text.
    EXPECT_EQ(lines[0].name, c->c_sym);
    object_free(x);
    class_free(c);
}

} // namespace
