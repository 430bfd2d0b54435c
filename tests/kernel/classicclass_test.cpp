/*
 * Builds classes through the old-style install calls and then reads the resulting class records,
 * the name lookup and the console lines. The usual path is c_setup to open an install, c_new or
 * setup to describe the class, the add calls and alias to fill it, and c_install to close it.
 * obj_new and box_obj_new are handed an initialiser instead, which does only the middle part.
 * Classes stay findable by name after a test ends, so most tests draw a fresh name. The console
 * sink is shared too, and is emptied before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zov::asMethod;
using zovtest::Line;

// Interned symbols make a pointer comparison equal to a name comparison, which the expectations
// below rely on.
t_symbol *sym(const std::string &s) { return gensym(s.c_str()); }

std::string uniqueName(const char *stem)
{
    // The count runs on across tests, so two calls never give the same name even for the same
    // stem: a first call with "layout" gives "layout_classic_1". It is a plain int, so call this
    // from one thread at a time.
    static int counter = 0;
    return std::string(stem) + "_classic_" + std::to_string(++counter);
}

// The t_object must stay the first member: the object calls and the methods pass the same address
// around as t_object and as Thing.
struct Thing {
    t_object ob;
    t_atom_long value;
    t_symbol *name;
};

// The value -1 is the trace that a bang leaves.
void thingBang(Thing *x) { x->value = -1; }
void thingInt(Thing *x, t_atom_long n) { x->value = n; }
// Scaling by ten tells this method apart from thingInt: an argument of 7 leaves 70 here and 7
// there.
void thingFloat(Thing *x, double f) { x->value = static_cast<t_atom_long>(f * 10); }
void thingPair(Thing *x, t_atom_long n, t_symbol *s)
{
    x->value = n;
    x->name = s;
}
// Serves as a creator address to hand to setup and compare afterwards; the tests make their
// objects by other calls, so returning null is enough.
void *thingMake(t_symbol *, long, t_atom *) { return nullptr; }

// Starts the object system once for the whole suite, since classes and symbols outlive single
// tests, and resets the console for each one.
class ClassicClass : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        // Lines left by an earlier test would otherwise show up in this test's comparison of
        // console lines.
        zov::ConsoleSink::instance().clear();
    }
};

/* Record i of the class's list, counted from the head. */
const t_messlist &record(t_class *c, int i) { return c->c_messlist[i]; }

// Four methods give six records: the class at 0, the methods at 1 to 4 in the order they were
// added, and the end at 5.
TEST_F(ClassicClass, MethodListHoldsTheClassFirstThenTheMethodsInOrderThenTheEnd)
{
    const std::string name = uniqueName("layout");
    t_class *c = nullptr;
    // With no creator, name, folder or file, this opens an install for a class that comes from no
    // file; class_getpath gives 0 for it below.
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(sym(name), nullptr, sizeof(Thing), 0, 0);
    addbang(asMethod(&thingBang));
    addint(asMethod(&thingInt));
    addfloat(asMethod(&thingFloat));
    // The argument types are variadic and need the closing 0 to end the list.
    addmess(asMethod(&thingPair), "pair", ATOM_LONG, ATOM_SYMBOL, 0);
    c_install(&c);
    ASSERT_NE(c, nullptr);

    // The head record keeps the class pointer in its symbol field, so a list alone is enough to
    // find its class.
    EXPECT_EQ(record(c, 0).m_sym, reinterpret_cast<t_symbol *>(c));
    struct Expected {
        const char *name;
        method fun;
        // One byte per argument: the list ATOM_LONG, ATOM_SYMBOL is stored as 1, 3. A zero byte
        // ends it, so the string comparison below works.
        const char *types;
    } expected[] = {
        {"bang", asMethod(&thingBang), ""},
        {"int", asMethod(&thingInt), "\x01"},
        {"float", asMethod(&thingFloat), "\x02"},
        {"pair", asMethod(&thingPair), "\x01\x03"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        // The + 1 steps over the head record.
        EXPECT_EQ(record(c, i + 1).m_sym, gensym(expected[i].name));
        EXPECT_EQ(record(c, i + 1).m_fun, expected[i].fun);
        EXPECT_STREQ(record(c, i + 1).m_type, expected[i].types);
    }
    EXPECT_EQ(record(c, 5).m_sym, nullptr);
    EXPECT_EQ(c->c_messcount, 6);
    /* Without a creator record the head stands in for it. */
    EXPECT_EQ(c->c_newmess, c->c_messlist);
    // A class installed without a creator is filed under "nobox" rather than "box".
    EXPECT_EQ(class_getifloaded(sym("nobox"), sym(name)), c);
    EXPECT_EQ(class_getpath(c), 0);

    /* Objects point at record 1 and are dispatched through the list. */
    auto *x = static_cast<Thing *>(newobject(c));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), c);
    t_atom args[] = {zovtest::longAtom(7), zovtest::symbolAtom("seven")};
    typedmess(&x->ob, gensym("pair"), 2, args);
    EXPECT_EQ(x->value, 7);
    EXPECT_EQ(x->name, gensym("seven"));
    // The count of 1 hides the symbol, so only the long 7 is passed. It reaches thingFloat as 7.0,
    // which stores 70.
    typedmess(&x->ob, gensym("float"), 1, args);
    EXPECT_EQ(x->value, 70);
    object_free(x);
}

// An alias is a second class record under another name, found in the same "nobox" space as the
// class it copies.
TEST_F(ClassicClass, AliasesAreFlaggedCopiesInTheSameNameSpace)
{
    const std::string name = uniqueName("aliased");
    const std::string other = uniqueName("other");
    t_class *c = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(sym(name), nullptr, sizeof(Thing), 0, 0);
    addint(asMethod(&thingInt));
    // Must come between c_new and c_install, because alias takes no class argument and works on
    // the install in progress.
    alias(other.c_str());
    c_install(&c);
    ASSERT_NE(c, nullptr);

    t_class *copy = class_getifloaded(sym("nobox"), sym(other));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c);
    EXPECT_EQ(copy->c_sym, sym(other));
    EXPECT_TRUE(copy->c_flags & CLASS_FLAG_ALIAS);
    EXPECT_FALSE(c->c_flags & CLASS_FLAG_ALIAS);
    // The copy shares the method list by pointer, so a change to the list is seen under both
    // names.
    EXPECT_EQ(copy->c_messlist, c->c_messlist);
}

// Inlet numbers 1 to 9 are kept. Others, such as 12, 0 and -3, are reported and become 1, so
// addinx with 12 yields "in1".
TEST_F(ClassicClass, NumberedInletMethodsOutsideOneToNineReportAndUseOne)
{
    struct Case {
        // addinx and addftx have the same signature, so one table can drive both.
        void (*add)(method, short);
        short n;
        const char *name;
        bool reported;
    } cases[] = {
        {&addinx, 12, "in1", true}, {&addinx, 0, "in1", true}, {&addinx, 9, "in9", false},
        {&addftx, -3, "ft1", true}, {&addftx, 10, "ft1", true}, {&addftx, 4, "ft4", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " from " + std::to_string(k.n));
        t_class *c = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_new(sym(uniqueName("inlets")), nullptr, sizeof(Thing), 0, 0);
        // thingInt is registered for float inlets as well; that does no harm here because the
        // method is never called.
        k.add(asMethod(&thingInt), k.n);
        c_install(&c);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(record(c, 1).m_sym, gensym(k.name));
        // The first letter of the name tells which of the two calls was used, and with it the
        // argument type to expect.
        EXPECT_EQ(record(c, 1).m_type[0], k.name[0] == 'i' ? ATOM_LONG : ATOM_FLOAT);
        std::vector<Line> expected;
        if (k.reported)
            expected.push_back({CONSOLE_ERROR, "inlet method out of range"});
        // Reading the lines also empties the sink, so each round sees only its own report.
        EXPECT_EQ(zovtest::consoleLines(), expected);
    }
}

// Adds 25 methods so that the list must grow while it is being filled; earlier records have to
// survive each growth.
TEST_F(ClassicClass, MethodRecordsGrowPastTheFirstRoom)
{
    t_class *c = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(sym(uniqueName("many")), nullptr, sizeof(Thing), 0, 0);
    // The name string dies at the end of each addmess call, so the later check also shows that the
    // name was interned during the call.
    for (int i = 0; i < 25; ++i)
        addmess(asMethod(&thingInt), ("m" + std::to_string(i)).c_str(), ATOM_LONG, 0);
    c_install(&c);
    ASSERT_NE(c, nullptr);
    // 25 methods plus the head and the end.
    EXPECT_EQ(c->c_messcount, 27);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(record(c, i + 1).m_sym, sym("m" + std::to_string(i)));
    EXPECT_EQ(record(c, 26).m_sym, nullptr);
}

// Two installs are nested. The inner class is refused, and closing it must bring back the outer
// one with its own folder, creator and class.
TEST_F(ClassicClass, RefusedOldInterfaceClassLeavesNoClassAndTheOuterInstallCurrent)
{
    const std::string outer = uniqueName("outer");
    const std::string inner = uniqueName("inner");
    // Both creator records live on this function's stack, while an installed class stays
    // registered after the test. That is why the class needs its own copy.
    t_messlist outerCreator{};
    outerCreator.m_sym = sym(outer);
    t_messlist innerCreator{};
    innerCreator.m_sym = sym(inner);
    t_class *outerClass = nullptr;
    t_class *innerClass = nullptr;

    // The different folder numbers, -5 and -7, show through install_loadingpath which install is
    // current.
    c_setup(&outerCreator, sym(outer), -5, sym(outer + ".zvo"));
    c_setup(&innerCreator, sym(inner), -7, sym(inner + ".zvo"));
    EXPECT_EQ(install_loadingpath(), -7);
    // The non-null fifth argument is what marks an old user interface class; the outer setup below
    // passes null there and is accepted.
    setup(&innerClass, asMethod(&thingMake), nullptr, sizeof(Thing), asMethod(&thingBang), ATOM_VARLIST, 0);
    // The refused install still has to be closed, or the outer one would not become current again.
    // No address is passed because setup was given it.
    c_install(nullptr);
    EXPECT_EQ(innerClass, nullptr);
    EXPECT_EQ(class_getifloaded(sym("box"), sym(inner)), nullptr);
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<Line>{{CONSOLE_ERROR, inner + ": old user interface objects not supported"}}));

    /* The outer install is current again and completes. */
    EXPECT_EQ(install_loadingpath(), -5);
    setup(&outerClass, asMethod(&thingMake), nullptr, sizeof(Thing), nullptr, ATOM_LONG, ATOM_SYMBOL, 0);
    addint(asMethod(&thingInt));
    /* setup names the file after the class; the external names its file itself. */
    EXPECT_EQ(class_setname(outer.c_str(), (outer + "_file.zvo").c_str()), sym(outer + "_file.zvo"));
    c_install(nullptr);
    // Zero means that no install is left open.
    EXPECT_EQ(install_loadingpath(), 0);
    ASSERT_NE(outerClass, nullptr);
    EXPECT_EQ(class_getifloaded(sym("box"), sym(outer)), outerClass);
    // Masking with both flags and comparing with both demands that each is set, where a plain
    // truth test would accept either one.
    EXPECT_EQ(outerClass->c_flags & (CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES),
              CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES);
    EXPECT_EQ(class_getpath(outerClass), -5);
    /* A class from a file answers "sendbox" after its own methods. */
    EXPECT_EQ(record(outerClass, 1).m_sym, gensym("int"));
    // "sendbox" is appended when the class is installed, so it follows "int" although the test
    // never adds it.
    EXPECT_EQ(record(outerClass, 2).m_sym, gensym("sendbox"));
    EXPECT_EQ(record(outerClass, 3).m_sym, nullptr);
    /* The creator is the class's own copy of the caller's record. */
    ASSERT_NE(outerClass->c_newmess, nullptr);
    EXPECT_NE(outerClass->c_newmess, &outerCreator);
    EXPECT_EQ(outerClass->c_newmess->m_fun, asMethod(&thingMake));
    EXPECT_STREQ(outerClass->c_newmess->m_type, "\x01\x03");
    // setup fills in the caller's record as well, so the creator function can be read from both
    // places.
    EXPECT_EQ(outerCreator.m_fun, asMethod(&thingMake));
    /* The file's own name, without its suffix, names the class too. */
    t_class *byFile = class_getifloaded(sym("box"), sym(outer + "_file"));
    ASSERT_NE(byFile, nullptr);
    EXPECT_TRUE(byFile->c_flags & CLASS_FLAG_ALIAS);
}

// Seven types are passed and the seventh, ATOM_LONG, is dropped without upsetting the install.
TEST_F(ClassicClass, SetupKeepsAtMostSixCreatorTypes)
{
    t_messlist creator{};
    t_class *c = nullptr;
    const std::string name = uniqueName("six");
    c_setup(&creator, sym(name), 0, sym(name));
    setup(&c, asMethod(&thingMake), nullptr, sizeof(Thing), nullptr, ATOM_LONG, ATOM_FLOAT, ATOM_SYMBOL, ATOM_LONG,
          ATOM_FLOAT, ATOM_SYMBOL, ATOM_LONG, 0);
    c_install(nullptr);
    ASSERT_NE(c, nullptr);
    // Compares eight bytes by length: six type codes and two zeros. A plain string comparison
    // would stop at the first zero and miss what follows.
    EXPECT_EQ(std::string(c->c_newmess->m_type, 8), std::string("\x01\x02\x03\x01\x02\x03\0\0", 8));
}

// setup needs the creator record given to c_setup. Without one it leaves the class pointer null
// and posts a single bug line.
TEST_F(ClassicClass, SetupWithoutCreatorRecordIsABug)
{
    t_class *c = nullptr;
    c_setup(nullptr, sym(uniqueName("nocreator")), 0, nullptr);
    setup(&c, asMethod(&thingMake), nullptr, sizeof(Thing), nullptr, 0);
    c_install(nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<Line>{{CONSOLE_BUG, "extern class install: no newmess defined"}}));
}

// Holds only the middle of an install: obj_new opens one before calling this and closes it
// afterwards, so neither c_setup nor c_install belongs here.
void initFloat()
{
    c_new(gensym("float"), nullptr, sizeof(Thing), 0, 0);
    addfloat(asMethod(&thingFloat));
}

void initVpatcher()
{
    c_new(gensym("vpatcher"), nullptr, sizeof(Thing), 0, 0);
    addint(asMethod(&thingInt));
}

// Here the class name alone decides: "float" matches a maker message and becomes a box class,
// while "vpatcher" stays an ordinary one.
TEST_F(ClassicClass, BuiltInClassNamedLikeAMakerMessageBecomesABoxClassMadeByTheMaker)
{
    // Null at first; obj_new builds the class through the initialiser and stores it here before
    // making the object.
    static t_class *floatClass = nullptr;
    auto *x = static_cast<Thing *>(obj_new(&floatClass, asMethod(&initFloat)));
    ASSERT_NE(floatClass, nullptr);
    ASSERT_NE(x, nullptr);
    // The class outlives its objects, so its record can still be read after this.
    object_free(x);
    EXPECT_TRUE(floatClass->c_flags & CLASS_FLAG_BOX);
    // Unlike a class from a file, which copies its creator record, this one points straight at the
    // maker's own record.
    EXPECT_EQ(floatClass->c_newmess, zov::objectmaker_builtin_record(gensym("float")));
    EXPECT_EQ(floatClass->c_newmess->m_type[0], ATOM_FLOAT_OPT);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("float")), floatClass);
    /* It became a box class after the list was built: no "sendbox". */
    EXPECT_EQ(record(floatClass, 2).m_sym, nullptr);

    /* The first three maker messages do not name built-in classes. */
    static t_class *vpatcherClass = nullptr;
    object_free(obj_new(&vpatcherClass, asMethod(&initVpatcher)));
    ASSERT_NE(vpatcherClass, nullptr);
    EXPECT_FALSE(vpatcherClass->c_flags & CLASS_FLAG_BOX);
    EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym("vpatcher")), vpatcherClass);
}

// Atomic because whichever thread comes first runs the initialiser.
std::atomic<int> g_boxInits{0};
void initBox()
{
    ++g_boxInits;
    // The last argument, 1, is what c_noinlet holds afterwards.
    c_new(gensym("classic_box_thing"), nullptr, sizeof(Thing), 0, 1);
    addbang(asMethod(&thingBang));
}

// Eight threads ask for the same unbuilt class at once. One must build it while the others wait
// for the finished record, so the initialiser runs once and the eight objects share one class.
TEST_F(ClassicClass, BoxClassIsMadeOnceWhenManyThreadsNeedItFirst)
{
    static t_class *boxClass = nullptr;
    std::atomic<bool> go{false};
    // Sized before the threads start, so each writes its own element and the storage never moves
    // under them.
    std::vector<void *> made(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < made.size(); ++i) {
        // The index is captured by value because the loop goes on changing its own copy.
        threads.emplace_back([&, i] {
            // Holds the threads back until they have been started, which makes it likelier that
            // they collide on the first use.
            while (!go)
                std::this_thread::yield();
            made[i] = box_obj_new(&boxClass, asMethod(&initBox));
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(g_boxInits.load(), 1);
    ASSERT_NE(boxClass, nullptr);
    for (void *x : made) {
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_class(x), boxClass);
        object_free(x);
    }
    EXPECT_TRUE(boxClass->c_flags & CLASS_FLAG_BOX);
    EXPECT_EQ(boxClass->c_noinlet, 1);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("classic_box_thing")), boxClass);
    EXPECT_EQ(record(boxClass, 1).m_sym, gensym("bang"));
    // This class was a box class when its list was built, so it does have "sendbox", unlike the
    // float class above.
    EXPECT_EQ(record(boxClass, 2).m_sym, gensym("sendbox"));
}

// A class made with class_new carries no file or folder itself. Registering it while an install is
// open takes both from that install.
TEST_F(ClassicClass, BoxClassRegisteredDuringAnInstallTakesTheFileNameAndFolder)
{
    const std::string name = uniqueName("registered");
    c_setup(nullptr, sym(name), -9, sym(name + ".zvo"));
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(Thing), nullptr, 0);
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    // Given after class_register, so the alias can only be added when c_install closes the
    // install.
    alias((name + "_more").c_str());
    c_install(nullptr);
    // The file was given as name plus ".zvo"; the class keeps it without the suffix.
    EXPECT_EQ(c->c_filename, sym(name));
    EXPECT_EQ(class_getpath(c), -9);
    EXPECT_EQ(class_getifloaded(gensym("box"), sym(name)), c);
    /* The class registered itself: the install adds its aliases. */
    t_class *more = class_getifloaded(gensym("box"), sym(name + "_more"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->c_flags & CLASS_FLAG_ALIAS);
}

// One log for both replacement functions, so that the order between deferring and asking for a
// page can be checked.
std::vector<std::string> g_deferred;

TEST_F(ClassicClass, DefiningAClassAsksForItsReferencePageAtLowPriority)
{
    // Kept so that the replaced hooks can be put back; they are shared by the whole process.
    const zov::ObjectSeams saved = zov::objectSeams();
    zov::ObjectSeams seams = saved;
    // Runs the deferred function at once instead of queueing it, so each page request is logged
    // directly after its own deferral.
    seams.deferLow = [](method fn, void *x, t_symbol *s) {
        g_deferred.push_back(std::string("deferred ") + s->s_name);
        fn(x, s);
    };
    zov::setObjectSeams(seams);
    zov::NeighbourServices services = zov::defaultNeighbourServices();
    services.refpageClassInfo = [](t_symbol *name) -> void * {
        g_deferred.push_back(std::string("page of ") + name->s_name);
        return nullptr;
    };
    zov::setNeighbourServices(services);

    const std::string name = uniqueName("documented");
    t_messlist creator{};
    t_class *c = nullptr;
    // The first class has no creator, so it is stored once and asks for its page once.
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(sym(name), nullptr, sizeof(Thing), 0, 0);
    c_install(&c);
    // The creator record makes the second class a box class, which accounts for two of the three
    // requests.
    c_setup(&creator, sym(name + "_x"), 0, nullptr);
    setup(&c, asMethod(&thingMake), nullptr, sizeof(Thing), nullptr, 0);
    c_install(nullptr);
    // Put back before the comparison, so the hooks are restored whatever it finds.
    zov::setObjectSeams(saved);
    zov::setNeighbourServices(zov::defaultNeighbourServices());
    /* The box class asks once more when it is stored in "box". */
    EXPECT_EQ(g_deferred, (std::vector<std::string>{"deferred idlepriority", "page of " + name,
                                                    "deferred idlepriority", "page of " + name + "_x",
                                                    "deferred idlepriority", "page of " + name + "_x"}));
}

// With no initialiser nothing calls c_new, so closing the install finds a class without a name:
// one bug line, no class and no object.
TEST_F(ClassicClass, InitialiserThatNamesNoClassMakesNothing)
{
    static t_class *unnamed = nullptr;
    EXPECT_EQ(obj_new(&unnamed, nullptr), nullptr);
    EXPECT_EQ(unnamed, nullptr);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_BUG, "c_install: class has no name"}}));
    // The failed install must still have been closed, or later class definitions would run inside
    // it.
    EXPECT_EQ(install_loadingpath(), 0);
}

TEST_F(ClassicClass, SmallClassRecordCalls)
{
    t_messlist list[2]{};
    t_class *c = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(sym(uniqueName("small")), nullptr, sizeof(Thing), 1, 0);
    // Takes no class argument and renames the class being installed. It changes both the name and
    // the file name, and returns the file's symbol.
    EXPECT_EQ(class_setname("renamed_small", "renamed_small_file"), gensym("renamed_small_file"));
    c_install(&c);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_sym, gensym("renamed_small"));
    EXPECT_EQ(c->c_filename, gensym("renamed_small_file"));
    // Comes from the fourth argument of c_new, as c_noinlet comes from the fifth.
    EXPECT_EQ(c->c_tiny, 1);
    EXPECT_EQ(c->c_noinlet, 0);
    class_noinlet(&c);
    EXPECT_EQ(c->c_noinlet, 1);

    // c_newobject finds the class through the head record, laid out as in an installed class's
    // list.
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    void *x = c_newobject(list);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), c);
    object_free(x);
    EXPECT_EQ(install_loadingpath(), 0);
}

} // namespace
