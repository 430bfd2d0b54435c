/*
 * Tests the atom array object: its storage and growth, the functions that read and change it, its
 * messages, and who frees the objects it holds. Most tests build an array with the fixture's make,
 * change it, and compare its contents as short texts. Ownership tests hold Counted objects, whose
 * free function bumps a counter belonging to the test. Arrays listed in the fixture's owned vector
 * are freed by its destructor; a test that frees an array itself keeps it out of that list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::objectAtom;
using zovtest::symbolAtom;

/* The atoms as short texts, so that a failing comparison shows what the array holds. */
std::string describe(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ATOM_FLOAT:
        return std::to_string(a.a_w.w_float);
    case ATOM_SYMBOL:
        return a.a_w.w_sym->s_name;
    case ATOM_OBJECT:
        // An atom of object type may hold a null pointer; the two texts keep it apart from a real
        // object.
        return a.a_w.w_obj ? "object" : "null object";
    default:
        return "type " + std::to_string(a.a_type);
    }
}

std::vector<std::string> contents(t_atomarray *x)
{
    std::vector<std::string> out;
    // Reads the count and the block straight from the struct, so the comparison doesn't depend on
    // the getters under test.
    for (t_atom_long i = 0; i < x->ac; ++i)
        out.push_back(describe(x->av[i]));
    return out;
}

std::vector<std::string> describeAll(const std::vector<t_atom> &atoms)
{
    std::vector<std::string> out;
    for (const t_atom &a : atoms)
        out.push_back(describe(a));
    return out;
}

/* Instances count their frees, so a test sees which held objects an array freed. */
struct Counted {
    t_object ob;
    // Points to a counter of the test, which must live until the instance is freed.
    int *frees;
};

void countedFree(Counted *x) { ++*x->frees; }

t_class *countedClass()
{
    // Made on first use and then shared by all instances. The unique name keeps it clear of other
    // classes in the process.
    static t_class *c = [] {
        t_class *made = class_new(zovtest::uniqueName("counted").c_str(), nullptr, zov::asMethod(&countedFree),
                                  sizeof(Counted), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

Counted *newCounted(int *frees)
{
    auto *x = static_cast<Counted *>(object_alloc(countedClass()));
    // object_alloc is given no counter, so it must be set here, before anything can free the
    // instance.
    x->frees = frees;
    return x;
}

class AtomArray : public zovtest::ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        zov::app::setDebugOutputCapture(true);
        // Capture is turned on first and then emptied, so a test sees only its own debug output.
        zov::app::takeDebugOutput();
    }

    void TearDown() override { zov::app::setDebugOutputCapture(false); }

    /* An array of the atoms; freed at the end of the test unless the test frees it. */
    t_atomarray *make(std::vector<t_atom> atoms)
    {
        t_atomarray *x = atomarray_new(static_cast<long>(atoms.size()), atoms.data());
        EXPECT_NE(x, nullptr);
        owned.push_back(x);
        return x;
    }

    ~AtomArray() override
    {
        // Runs after the test body and TearDown, so counters that held objects point to must
        // outlive the body's local variables.
        for (t_atomarray *x : owned)
            object_free(x);
    }

    std::vector<t_atomarray *> owned;
};

TEST_F(AtomArray, IsRegisteredAndMadeByName)
{
    t_atom two[] = {longAtom(1), longAtom(2)};
    // Arguments after the class name are variadic, so the count must be passed as a long.
    auto *x = static_cast<t_atomarray *>(object_new(gensym("nobox"), gensym("atomarray"), 2L, two));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("atomarray"));
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(x->flags, 0);
    object_free(x);
}

TEST_F(AtomArray, NewCopiesTheAtomsAndEmptyHasNoBlock)
{
    t_atom source[] = {longAtom(1), symbolAtom("foo")};
    t_atomarray *x = make({source[0], source[1]});
    source[0] = longAtom(99);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "foo"}));

    t_atomarray *empty = atomarray_new(0, nullptr);
    owned.push_back(empty);
    EXPECT_EQ(atomarray_getsize(empty), 0);
    // An array without atoms has no block at all, so av is null and not a pointer to an empty
    // allocation.
    EXPECT_EQ(empty->av, nullptr);
    /* A positive count with no atoms to copy is an empty array, not a crash. */
    t_atomarray *missing = atomarray_new(3, nullptr);
    owned.push_back(missing);
    EXPECT_EQ(atomarray_getsize(missing), 0);
}

TEST_F(AtomArray, IndexOutsideTheArrayIsRefusedWithoutTouchingTheAtom)
{
    t_atomarray *x = make({longAtom(10), longAtom(20)});
    // One below the range, one just past the end (the size is 2) and one far outside.
    const t_atom_long bad[] = {-1, 2, 100};
    for (t_atom_long index : bad) {
        // A recognisable value shows that a refused read leaves the caller's atom alone.
        t_atom out = symbolAtom("untouched");
        EXPECT_EQ(atomarray_getindex(x, index, &out), -1) << index;
        EXPECT_EQ(out.a_w.w_sym, gensym("untouched")) << index;
        t_atom in = longAtom(5);
        EXPECT_EQ(atomarray_setindex(x, index, &in), -1) << index;
    }
    EXPECT_EQ(contents(x), (std::vector<std::string>{"10", "20"}));

    t_atom out{};
    EXPECT_EQ(atomarray_getindex(x, 1, &out), 0);
    EXPECT_EQ(out.a_w.w_long, 20);
    t_atom in = symbolAtom("x");
    EXPECT_EQ(atomarray_setindex(x, 0, &in), 0);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"x", "20"}));
    EXPECT_EQ(atomarray_getindex(nullptr, 0, &out), -1);
    EXPECT_EQ(atomarray_getindex(x, 0, nullptr), -1);
}

TEST_F(AtomArray, AppendGrowsOrStartsTheArray)
{
    t_atomarray *empty = make({});
    t_atom a = symbolAtom("a");
    // The first append has no block to extend and must create one.
    atomarray_appendatom(empty, &a);
    EXPECT_EQ(contents(empty), (std::vector<std::string>{"a"}));

    t_atomarray *x = make({longAtom(1), longAtom(2)});
    atomarray_appendatom(x, &a);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "2", "a"}));
    t_atom more[] = {longAtom(7), longAtom(8)};
    atomarray_appendatoms(x, 2, more);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "2", "a", "7", "8"}));
}

TEST_F(AtomArray, AtomsOfTheArrayItselfCanBeAppendedAndSetBack)
{
    t_atomarray *x = make({longAtom(1), longAtom(2), longAtom(3)});
    // The source is the array's own block. If growing moved the block and released the old one
    // before copying, the atoms would be read from freed memory.
    atomarray_appendatoms(x, x->ac, x->av);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
    // The source lies inside the block being replaced: av + 3 is the second 1, 2, 3, of which two
    // atoms are kept. They must be read before the old block goes.
    atomarray_setatoms(x, 2, x->av + 3);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"1", "2"}));
}

/* Appending one atom at a time moves the block a logarithmic number of times, not once per atom,
   and atoms of the array itself appended while there is room in place stay right. */
TEST_F(AtomArray, AppendingOneAtomAtATimeMovesTheBlockRarely)
{
    t_atomarray *x = make({longAtom(0)});
    long moves = 0;
    for (long i = 1; i < 100000; ++i) {
        t_atom *before = x->av;
        t_atom a = longAtom(i);
        ASSERT_EQ(atomarray_appendatom(x, &a), 0);
        moves += x->av != before ? 1 : 0;
    }
    // Doubling from 1 to 100000 atoms takes about 17 moves, as 2^17 is 131072, and growing by half
    // takes about 29. A bound of 40 allows either but rules out growth by a fixed small amount.
    EXPECT_LE(moves, 40);
    ASSERT_EQ(atomarray_getsize(x), 100000);
    // Samples eleven positions, 0 to 99730, enough to notice atoms lost in a move.
    for (long i = 0; i < 100000; i += 9973)
        EXPECT_EQ(x->av[i].a_w.w_long, i);

    t_atomarray *y = make({longAtom(1), longAtom(2)});
    t_atom three = longAtom(3);
    atomarray_appendatom(y, &three); // grows with room to spare
    atomarray_appendatoms(y, 1, y->av);
    EXPECT_EQ(contents(y), (std::vector<std::string>{"1", "2", "3", "1"}));
}

// Later atoms close up over the gap. Index 3, one past the end, and -1 remove nothing.
TEST_F(AtomArray, ChuckIndexRemovesOneAtomOrNothing)
{
    struct Case {
        t_atom_long index;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}, {3, {"a", "b", "c"}}, {-1, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        t_atomarray *x = make({symbolAtom("a"), symbolAtom("b"), symbolAtom("c")});
        atomarray_chuckindex(x, c.index);
        EXPECT_EQ(contents(x), c.left) << c.index;
    }
    t_atomarray *one = make({longAtom(1)});
    atomarray_chuckindex(one, 0);
    EXPECT_EQ(atomarray_getsize(one), 0);
    // Removing the last atom returns the array to its empty form, with a null block.
    EXPECT_EQ(one->av, nullptr);
}

TEST_F(AtomArray, SetAtomsOverwritesInPlaceOnlyForTheSameCount)
{
    t_atomarray *x = make({longAtom(1), longAtom(2)});
    t_atom *block = x->av;
    t_atom same[] = {symbolAtom("p"), symbolAtom("q")};
    EXPECT_EQ(atomarray_setatoms(x, 2, same), 0);
    // With an unchanged count the block stays where it is, so pointers handed out earlier remain
    // usable and see the new atoms.
    EXPECT_EQ(x->av, block);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"p", "q"}));

    t_atom three[] = {longAtom(4), longAtom(5), longAtom(6)};
    EXPECT_EQ(atomarray_setatoms64(x, 3, three), 0);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"4", "5", "6"}));

    // A count of 0 empties the array, and then null atoms are allowed.
    EXPECT_EQ(atomarray_setatoms(x, 0, nullptr), 0);
    EXPECT_EQ(atomarray_getsize(x), 0);
    EXPECT_EQ(x->av, nullptr);

    EXPECT_EQ(atomarray_setatoms(nullptr, 1, three), -1);
    // Filled again so that the refused call below has something to lose. A positive count with
    // null atoms is an error here and keeps the old contents, whereas atomarray_new makes an empty
    // array of it.
    atomarray_setatoms(x, 3, three);
    EXPECT_EQ(atomarray_setatoms(x, 2, nullptr), -1);
    EXPECT_EQ(contents(x), (std::vector<std::string>{"4", "5", "6"}));
}

TEST_F(AtomArray, GetAtomsHandsOutTheArraysOwnBlock)
{
    t_atomarray *x = make({longAtom(1), longAtom(2)});
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(atomarray_getatoms(x, &count, &atoms), 0);
    EXPECT_EQ(count, 2);
    // The pointer is the array's own block, not a copy, so the caller must not free it and a later
    // change of the array may move it.
    EXPECT_EQ(atoms, x->av);
    t_atom_long count64 = 0;
    EXPECT_EQ(atomarray_getatoms64(x, &count64, &atoms), 0);
    EXPECT_EQ(count64, 2);
    EXPECT_EQ(atomarray_getatoms(x, nullptr, &atoms), -1);
    EXPECT_EQ(atomarray_getatoms(x, &count, nullptr), -1);
}

TEST_F(AtomArray, CopyAtomsFillsTheCallersArrayOrAllocatesExactly)
{
    t_atomarray *x = make({longAtom(1), longAtom(2), longAtom(3)});

    t_atom mine[2];
    t_atom *into = mine;
    // On entry the count is the room in the caller's array. Two places for three atoms copy the
    // first two, and the call still succeeds.
    long count = 2;
    EXPECT_EQ(atomarray_copyatoms(x, &count, &into), 0);
    EXPECT_EQ(into, mine);
    EXPECT_EQ(describeAll({mine[0], mine[1]}), (std::vector<std::string>{"1", "2"}));

    // A null pointer asks for a new block. It has exactly the size needed, three atoms here, and
    // the caller frees it.
    t_atom *made = nullptr;
    count = 0;
    EXPECT_EQ(atomarray_copyatoms(x, &count, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, x->av);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sysmem_ptrsize(made), 3 * sizeof(t_atom));
    sysmem_freeptr(made);

    t_atomarray *empty = make({});
    made = nullptr;
    count = 5;
    // With nothing to copy, asking for a block fails and leaves the pointer null, while filling
    // the caller's own array succeeds with no atoms. The count becomes 0 in both cases.
    EXPECT_EQ(atomarray_copyatoms(empty, &count, &made), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(made, nullptr);
    count = 2;
    into = mine;
    EXPECT_EQ(atomarray_copyatoms(empty, &count, &into), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atomarray_copyatoms(nullptr, &count, &into), -1);
}

TEST_F(AtomArray, ServesAsAValueHolderThroughItsMessages)
{
    t_atomarray *x = make({});
    t_atom value[] = {longAtom(3), symbolAtom("v")};
    EXPECT_EQ(object_setvalueof(x, 2, value), 0);
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(object_getvalueof(x, &count, &atoms), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(describeAll({atoms[0], atoms[1]}), (std::vector<std::string>{"3", "v"}));
    // object_getvalueof hands over a block that the caller frees, unlike atomarray_getatoms, which
    // lends the array's own.
    sysmem_freeptr(atoms);

    t_atom extra = longAtom(9);
    object_method(x, gensym("append"), &extra);
    // object_method returns a pointer-sized value, so the count is cast back to an integer.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("getsize"))), 3);
    // The index travels as a pointer-sized argument. Removing index 0 from 3, v, 9 leaves v, 9.
    object_method(x, gensym("chuckindex"), reinterpret_cast<void *>(0));
    EXPECT_EQ(contents(x), (std::vector<std::string>{"v", "9"}));
    object_method(x, gensym("clear"));
    EXPECT_EQ(atomarray_getsize(x), 0);
}

TEST_F(AtomArray, FreeingFreesHeldObjectsOnlyWhenTheArrayOwnsThem)
{
    int frees = 0;
    t_atomarray *owning = atomarray_new(0, nullptr);
    // Two real objects, a long and a null object: freeing must count 2 and pass over the others.
    t_atom held[] = {objectAtom(newCounted(&frees)), longAtom(1), objectAtom(nullptr), objectAtom(newCounted(&frees))};
    atomarray_setatoms(owning, 4, held);
    // Ownership is off until this flag is set, and it takes effect when the array is freed.
    atomarray_flags(owning, ATOMARRAY_FLAG_FREECHILDREN);
    EXPECT_EQ(atomarray_getflags(owning), ATOMARRAY_FLAG_FREECHILDREN);
    object_free(owning);
    EXPECT_EQ(frees, 2);

    frees = 0;
    Counted *kept = newCounted(&frees);
    t_atom one = objectAtom(kept);
    // Without the flag the array only borrows the object, so the test has to free it.
    t_atomarray *lending = atomarray_new(1, &one);
    object_free(lending);
    EXPECT_EQ(frees, 0);
    object_free(kept);
    EXPECT_EQ(frees, 1);
}

// The flag covers only what the array still holds when it is freed. An object that leaves earlier
// goes back to the caller's care, or it would leak.
TEST_F(AtomArray, ReplacingRemovingOrClearingNeverFreesHeldObjects)
{
    int frees = 0;
    std::vector<Counted *> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(newCounted(&frees));
    t_atom held[] = {objectAtom(objects[0]), objectAtom(objects[1])};
    t_atomarray *x = atomarray_new(2, held);
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    t_atom other = objectAtom(objects[2]);
    // Each step drops one object: setindex objects[0], chuckindex objects[1], setatoms objects[2]
    // and clear objects[3]. The array is then empty, so freeing it frees none of them.
    atomarray_setindex(x, 0, &other);
    atomarray_chuckindex(x, 1);
    t_atom last = objectAtom(objects[3]);
    atomarray_setatoms(x, 1, &last);
    atomarray_clear(x);
    EXPECT_EQ(frees, 0);
    object_free(x);
    EXPECT_EQ(frees, 0);
    for (Counted *o : objects)
        object_free(o);
}

TEST_F(AtomArray, DuplicateCopiesAtomsButNotFlags)
{
    t_atomarray *x = make({longAtom(1), floatAtom(2.5)});
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    t_atomarray *copy = atomarray_duplicate(x);
    owned.push_back(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->av, x->av);
    EXPECT_EQ(contents(copy), contents(x));
    // Copied atoms carry the same object pointers. If the copy took over the ownership flag too,
    // both arrays would free the same objects.
    EXPECT_EQ(copy->flags, 0);
    EXPECT_EQ(atomarray_duplicate(nullptr), nullptr);
}

TEST_F(AtomArray, CloneClonesHeldObjectsAndReportsTheOnesThatCannotBe)
{
    // Left out of the owned list, because x will own it through its flag; listing it too would
    // free it twice.
    t_atomarray *inner = atomarray_new(0, nullptr);
    t_atom innerValue = symbolAtom("deep");
    atomarray_setatoms(inner, 1, &innerValue);
    /* The fixture frees the arrays after this body returns: the count must outlive it. */
    static int frees;
    // A static keeps its value if the test is run again in the same process, so it is reset here.
    frees = 0;
    Counted *plain = newCounted(&frees);
    t_atomarray *x =
        make({objectAtom(inner), objectAtom(plain), objectAtom(nullptr), longAtom(5)});
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);

    auto *clone = static_cast<t_atomarray *>(object_clone(x));
    owned.push_back(clone);
    ASSERT_NE(clone, nullptr);
    // Unlike a duplicate, a clone keeps the flag, which is right because the objects it holds are
    // its own copies.
    EXPECT_EQ(clone->flags, ATOMARRAY_FLAG_FREECHILDREN);
    ASSERT_EQ(clone->ac, 4);
    auto *innerClone = reinterpret_cast<t_atomarray *>(clone->av[0].a_w.w_obj);
    ASSERT_NE(innerClone, nullptr);
    EXPECT_NE(innerClone, inner);
    EXPECT_EQ(contents(innerClone), (std::vector<std::string>{"deep"}));
    // Entries that cannot be cloned stay in place as null objects, so the later atoms keep their
    // indexes.
    for (int i : {1, 2}) {
        EXPECT_EQ(clone->av[i].a_type, ATOM_OBJECT) << i;
        EXPECT_EQ(clone->av[i].a_w.w_obj, nullptr) << i;
    }
    EXPECT_EQ(clone->av[3].a_w.w_long, 5);
    // One message for the plain object and one for the null atom, in array order and with nothing
    // between them. The inner array is cloned and reports nothing.
    std::string expected = "atomarray_clone: non-clonable entity; class is " +
                           std::string(object_classname(plain)->s_name) +
                           "atomarray_clone: non-clonable entity; class is <NULL>";
    EXPECT_EQ(zov::app::takeDebugOutput(), expected);
    /* Both arrays own what they hold: the source frees inner and plain, the clone its copy. */
}

TEST_F(AtomArray, FunallReadsTheCountAgainAfterEachCall)
{
    t_atomarray *x = make({longAtom(1), longAtom(2), longAtom(3), longAtom(4)});
    struct Walk {
        t_atomarray *array;
        std::vector<t_atom_long> seen;
    } walk{x, {}};
    auto visit = [](t_atom *a, void *arg) -> void * {
        auto *w = static_cast<Walk *>(arg);
        w->seen.push_back(a->a_w.w_long);
        // Shortens the array during the walk. After visiting 1 three atoms are left, after 2 two
        // are left, so index 2 is out of range and the walk ends with 1 and 2 seen.
        atomarray_chuckindex(w->array, w->array->ac - 1);
        return nullptr;
    };
    // Without captures the lambda converts to a plain function pointer, and naming that type makes
    // the conversion happen before asMethod.
    void *(*fn)(t_atom *, void *) = visit;
    atomarray_funall(x, zov::asMethod(fn), &walk);
    EXPECT_EQ(walk.seen, (std::vector<t_atom_long>{1, 2}));
}

} // namespace
