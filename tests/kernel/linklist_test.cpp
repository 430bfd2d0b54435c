/*
 * Checks the linklist calls one behaviour per test: what they answer, the order of elements they
 * leave, which elements they free, and how walks and locking cope with changes to the list. Two
 * kinds of element are used. Small integers stored as pointers suit tests of order and return
 * values, while Counted objects record their freeing in a shared, mutex-guarded vector that shows
 * what was freed and in which order. The fixture starts the object system and empties that vector
 * before a test body runs. Walks reach a test's lambda through callVisit, which unpacks it from
 * the variadic argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/obexinit.h"
#include "waiting.h"

namespace {

/* An object that records its freeing and the messages it receives. */
struct Counted {
    // The header stays the first member, so a pointer to the struct is also a pointer to its
    // t_object.
    t_object ob;
    int id;
    long hits;
};

std::mutex g_freedItemsLock; /* guards g_freedItems */
std::vector<int> g_freedItems;

// Registered as the class's free routine. Ids are added in the order of freeing, so a test can
// check sequence as well as number.
void countedFree(Counted *x)
{
    std::lock_guard<std::mutex> guard(g_freedItemsLock);
    g_freedItems.push_back(x->id);
}

// The amount is an integer carried in the pointer itself, not an address: item(3) adds 3 to hits.
void *countedBump(Counted *x, void *amount)
{
    x->hits += reinterpret_cast<intptr_t>(amount);
    return nullptr;
}

t_class *countedClass()
{
    // The static initializer registers the class once, on first use. That use must come after the
    // object system is started, which SetUp sees to.
    static t_class *c = [] {
        t_class *made = class_new("linklist_test_counted", nullptr, zov::asMethod(countedFree), sizeof(Counted), nullptr, 0);
        class_addmethod(made, zov::asMethod(countedBump), "bump", ATOM_NOTCALLABLE, 0);
        return made;
    }();
    return c;
}

// The caller owns the result until it is appended to a list that frees its elements. An object
// that is chucked, substituted or held by reference must be freed by the test.
Counted *newCounted(int id)
{
    auto *x = static_cast<Counted *>(object_alloc(countedClass()));
    x->id = id;
    x->hits = 0;
    return x;
}

// Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
std::vector<int> freedItemIds()
{
    std::lock_guard<std::mutex> guard(g_freedItemsLock);
    return g_freedItems;
}

/* Walk functions get (element, arg); arg carries the test's lambda. */
using Visit = std::function<long(void *element)>;

// Adapts the variadic walk signature to a Visit. The argument must be a pointer to a living Visit,
// passed as &visit, and not the lambda itself. The long result comes back as a pointer value, so a
// non-zero answer is what stops linklist_funall_break.
void *callVisit(void *element, ...)
{
    va_list args;
    va_start(args, element);
    auto *visit = static_cast<Visit *>(va_arg(args, void *));
    va_end(args);
    return reinterpret_cast<void *>(static_cast<intptr_t>((*visit)(element)));
}

long idOf(void *element) { return static_cast<Counted *>(element)->id; }

/* Plain data elements: small integers stored as pointers. */
void *item(intptr_t n) { return reinterpret_cast<void *>(n); }
intptr_t valueOf(void *element) { return reinterpret_cast<intptr_t>(element); }

// Reads the list by index from front to back and turns each element into an integer, so it suits
// lists filled through item().
std::vector<intptr_t> contents(t_linklist *x)
{
    std::vector<intptr_t> out;
    for (t_atom_long i = 0; i < linklist_getsize(x); ++i)
        out.push_back(valueOf(linklist_getindex(x, i)));
    return out;
}

t_linklist *dataList(std::initializer_list<intptr_t> values)
{
    t_linklist *x = linklist_new();
    // Set before the first append: a list with default flags frees its elements as objects, and
    // these integers are not addresses of anything.
    linklist_flags(x, OBJ_FLAG_DATA);
    for (intptr_t v : values)
        linklist_append(x, item(v));
    return x;
}

class Linklist : public ::testing::Test {
protected:
    // Empties the record so that ids freed by an earlier test, or left in its cleanup, do not show
    // up in this one.
    void SetUp() override
    {
        zov::start_object_system();
        std::lock_guard<std::mutex> guard(g_freedItemsLock);
        g_freedItems.clear();
    }
};

TEST_F(Linklist, NullListAnswersItsFailureValues)
{
    EXPECT_EQ(linklist_append(nullptr, item(1)), -1);
    EXPECT_EQ(linklist_getsize(nullptr), 0);
    EXPECT_EQ(linklist_getindex(nullptr, 0), nullptr);
    EXPECT_EQ(linklist_objptr2index(nullptr, item(1)), -1);
    EXPECT_EQ(linklist_deleteindex(nullptr, 0), -1);
    EXPECT_EQ(linklist_insertafterobjptr(nullptr, item(1), item(2)), nullptr);
    // A null list counts as sorted, even with no comparison function given.
    EXPECT_EQ(linklist_issorted(nullptr, nullptr), 1);
}

// The answer is the count after the append, not the index of the new element: the first append
// gives 1.
TEST_F(Linklist, AppendAnswersTheNewCount)
{
    t_linklist *x = dataList({});
    EXPECT_EQ(linklist_append(x, item(7)), 1);
    EXPECT_EQ(linklist_append(x, item(8)), 2);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{7, 8}));
    object_free(x);
}

// An index inside the list is the position the new element takes, and also the answer. With three
// elements, index 3 and index 10 both append and answer 2, although the element lands at position
// 3. A negative index inserts at the front and answers 0.
TEST_F(Linklist, InsertIndexPlacesAndAnswersAsSpecified)
{
    struct Case {
        t_atom_long index;
        t_atom_long result;
        std::vector<intptr_t> after;
    };
    const Case cases[] = {
        {0, 0, {9, 1, 2, 3}},  {1, 1, {1, 9, 2, 3}},  {2, 2, {1, 2, 9, 3}},
        {3, 2, {1, 2, 3, 9}},  {10, 2, {1, 2, 3, 9}}, {-5, 0, {9, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        t_linklist *x = dataList({1, 2, 3});
        EXPECT_EQ(linklist_insertindex(x, item(9), c.index), c.result) << "index " << c.index;
        EXPECT_EQ(contents(x), c.after) << "index " << c.index;
        object_free(x);
    }
    t_linklist *empty = dataList({});
    EXPECT_EQ(linklist_insertindex(empty, item(9), 4), 0);
    EXPECT_EQ(contents(empty), (std::vector<intptr_t>{9}));
    object_free(empty);
}

// The new element comes first in the call and the reference element second. Starting from 1 2 3,
// the three insertions give 1 2 3 4, then 8 1 2 3 4, then 8 1 5 2 3 4. A reference that is not in
// the list gives null and changes nothing.
TEST_F(Linklist, InsertRelativeToElements)
{
    t_linklist *x = dataList({1, 2, 3});
    EXPECT_NE(linklist_insertafterobjptr(x, item(4), item(3)), nullptr);
    EXPECT_NE(linklist_insertbeforeobjptr(x, item(8), item(1)), nullptr);
    EXPECT_NE(linklist_insertafterobjptr(x, item(5), item(1)), nullptr);
    EXPECT_EQ(linklist_insertafterobjptr(x, item(6), item(99)), nullptr);
    EXPECT_EQ(linklist_insertbeforeobjptr(x, item(6), item(99)), nullptr);
    // 2 is already present, so this leaves the list as it was; the 6 that follows is new and goes
    // to the end.
    linklist_append_unique(x, item(2));
    linklist_append_unique(x, item(6));
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{8, 1, 5, 2, 3, 4, 6}));
    object_free(x);
}

// A positive count takes nodes from the tail to the head, a negative one from the head to the
// tail. With three elements, 2 gives the same order as -1, and 3 is a full turn that changes
// nothing.
TEST_F(Linklist, RotateMovesNodesBetweenEnds)
{
    struct Case {
        t_atom_long by;
        std::vector<intptr_t> after;
    };
    const Case cases[] = {{1, {3, 1, 2}}, {-1, {2, 3, 1}}, {2, {2, 3, 1}}, {0, {1, 2, 3}}, {3, {1, 2, 3}}};
    for (const Case &c : cases) {
        t_linklist *x = dataList({1, 2, 3});
        linklist_rotate(x, c.by);
        EXPECT_EQ(contents(x), c.after) << "by " << c.by;
        object_free(x);
    }
    t_linklist *one = dataList({1});
    linklist_rotate(one, 1);
    EXPECT_EQ(contents(one), (std::vector<intptr_t>{1}));
    object_free(one);
}

TEST_F(Linklist, ReverseSwapAndMoves)
{
    t_linklist *x = dataList({1, 2, 3, 4});
    linklist_reverse(x);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{4, 3, 2, 1}));
    void *last = nullptr;
    linklist_last(x, &last);
    EXPECT_EQ(valueOf(last), 1);
    // Exchanges the two ends, 4 3 2 1 becoming 1 3 2 4. The next swap names index 9, which does
    // not exist, and must leave the order alone.
    linklist_swap(x, 0, 3);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 3, 2, 4}));
    linklist_swap(x, 0, 9);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 3, 2, 4}));
    // Takes 1 out and puts it back behind 4, so 1 3 2 4 becomes 3 2 4 1. The move before 3 then
    // gives 2 3 4 1, and moving an element that is not in the list answers null.
    EXPECT_NE(linklist_moveafterobjptr(x, item(1), item(4)), nullptr);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{3, 2, 4, 1}));
    EXPECT_NE(linklist_movebeforeobjptr(x, item(2), item(3)), nullptr);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{2, 3, 4, 1}));
    EXPECT_EQ(linklist_moveafterobjptr(x, item(9), item(3)), nullptr);
    object_free(x);
}

// The reference flag was set while a stood at index 0. After the swap b stands there and takes the
// flag, while a has none. Freeing the list therefore frees a, id 1, and b is left for the test to
// free.
TEST_F(Linklist, SwapKeepsElementFlagsWithTheirPosition)
{
    t_linklist *x = linklist_new();
    Counted *a = newCounted(1);
    Counted *b = newCounted(2);
    linklist_append(x, a);
    linklist_append(x, b);
    linklist_objptrflags(x, a, OBJ_FLAG_REF);
    linklist_swap(x, 0, 1);
    EXPECT_EQ(linklist_getobjptrflags(x, b), OBJ_FLAG_REF);
    EXPECT_EQ(linklist_getobjptrflags(x, a), 0);
    object_free(x);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{1}));
    object_free(b);
}

// order holds the position at which the item was first appended, which is what tells equal keys
// apart after sorting.
struct Keyed {
    int key;
    int order;
};

// Non-zero means a may stay before b. Equal keys also answer 1, which is how two items of key 3
// keep their original order.
long keyNotAfter(void *a, void *b) { return static_cast<Keyed *>(a)->key <= static_cast<Keyed *>(b)->key; }

TEST_F(Linklist, SortIsStableAndKeepsEveryLink)
{
    std::vector<Keyed> items;
    const int keys[] = {5, 3, 5, 1, 3, 9, 0, 5, 3, 1, 7};
    for (int i = 0; i < static_cast<int>(std::size(keys)); ++i)
        items.push_back({keys[i], i});
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_DATA);
    // The list stores addresses inside the vector, so the vector must be complete before this
    // loop; a later push_back could move the items.
    for (Keyed &k : items)
        linklist_append(x, &k);
    linklist_sort(x, keyNotAfter);
    EXPECT_EQ(linklist_issorted(x, keyNotAfter), 1);
    std::vector<std::pair<int, int>> sorted;
    for (t_atom_long i = 0; i < linklist_getsize(x); ++i) {
        auto *k = static_cast<Keyed *>(linklist_getindex(x, i));
        sorted.emplace_back(k->key, k->order);
    }
    const std::vector<std::pair<int, int>> expected = {{0, 6}, {1, 3}, {1, 9}, {3, 1}, {3, 4}, {3, 8},
                                                       {5, 0}, {5, 2}, {5, 7}, {7, 10}, {9, 5}};
    EXPECT_EQ(sorted, expected);
    /* The rebuilt chain must be walkable backwards as well. */
    std::vector<int> backwards;
    void *at = nullptr;
    linklist_last(x, &at);
    while (at) {
        backwards.push_back(static_cast<Keyed *>(at)->order);
        // at is both the element to start from and the place for the answer. It becomes null past
        // the head, which ends the loop.
        linklist_prev(x, at, &at);
    }
    EXPECT_EQ(backwards, (std::vector<int>{5, 10, 7, 2, 0, 8, 4, 1, 9, 3, 6}));
    object_free(x);
}

long lessThan(void *a, void *b) { return valueOf(a) < valueOf(b); }

// The answer is the number of elements passed before the insertion point: 5 goes past 2 and 4 and
// gives 2, 9 goes past four elements, and 1 goes past none.
TEST_F(Linklist, InsertSortedAnswersNodesPassed)
{
    t_linklist *x = dataList({2, 4, 6});
    EXPECT_EQ(linklist_insert_sorted(x, item(5), lessThan), 2);
    EXPECT_EQ(linklist_insert_sorted(x, item(9), lessThan), 4);
    EXPECT_EQ(linklist_insert_sorted(x, item(1), lessThan), 0);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 2, 4, 5, 6, 9}));
    EXPECT_EQ(linklist_issorted(x, lessThan), 1);
    linklist_swap(x, 0, 1);
    EXPECT_EQ(linklist_issorted(x, lessThan), 0);
    object_free(x);
}

long isEven(void *element, void *) { return valueOf(element) % 2 == 0; }

// findfirst answers an index and stores the element; with no match it answers -1 and sets the
// output to null. findall makes a new list of the matches.
TEST_F(Linklist, FindFirstAndFindAll)
{
    t_linklist *x = dataList({1, 3, 4, 5, 6});
    void *found = item(99);
    EXPECT_EQ(linklist_findfirst(x, &found, isEven, nullptr), 2);
    EXPECT_EQ(valueOf(found), 4);
    EXPECT_EQ(linklist_findfirst(x, &found, linklist_match, item(7)), -1);
    EXPECT_EQ(found, nullptr);

    t_linklist *all = nullptr;
    linklist_findall(x, &all, isEven, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(contents(all), (std::vector<intptr_t>{4, 6}));
    // Chuck drops the result list without freeing its elements, which are plain integers still
    // held by x.
    linklist_chuck(all);

    // findall overwrites its output with null when nothing matches. The second pointer keeps the
    // earlier list reachable, so that the test can free it.
    t_linklist *const earlier = dataList({});
    t_linklist *none = earlier;
    linklist_findall(x, &none, linklist_match, item(7));
    EXPECT_EQ(none, nullptr);
    object_free(earlier);
    object_free(x);
}

TEST_F(Linklist, NextAndPrevChainThroughTheList)
{
    t_linklist *x = dataList({1, 2, 3});
    std::vector<intptr_t> forward;
    for (void *at = linklist_getindex(x, 0); at; linklist_next(x, at, &at))
        forward.push_back(valueOf(at));
    EXPECT_EQ(forward, (std::vector<intptr_t>{1, 2, 3}));
    // Starts non-null, so the check proves that a failed lookup writes null and does not merely
    // leave the output untouched.
    void *out = item(99);
    linklist_next(x, item(7), &out);
    EXPECT_EQ(out, nullptr);
    object_free(x);
}

// The limit caps the copy: two of three elements are written for a limit of 2, and a limit of 0
// answers 0. A null array or an empty list answers -1 instead.
TEST_F(Linklist, MakeArrayBoundsAndEmptiness)
{
    t_linklist *x = dataList({1, 2, 3});
    void *array[3] = {};
    EXPECT_EQ(linklist_makearray(x, array, 2), 2);
    EXPECT_EQ(valueOf(array[1]), 2);
    EXPECT_EQ(linklist_makearray(x, array, 0), 0);
    EXPECT_EQ(linklist_makearray(x, nullptr, 3), -1);
    t_atom atoms[3];
    EXPECT_EQ(linklist_makeatomarray(x, 3, atoms), 3);
    EXPECT_EQ(atoms[2].a_type, ATOM_OBJECT);
    EXPECT_EQ(valueOf(atoms[2].a_w.w_obj), 3);
    t_linklist *empty = dataList({});
    EXPECT_EQ(linklist_makearray(empty, array, 3), -1);
    object_free(empty);
    object_free(x);
}

/* Ownership: what clear, delete and chuck free, by list flags and element flags. */
TEST_F(Linklist, ClearFreesObjectsOnlyWhenTheListOwnsThem)
{
    struct Case {
        t_atom_long listflags;
        bool freed;
    };
    const Case cases[] = {{OBJ_FLAG_OBJ, true}, {OBJ_FLAG_REF, false}, {OBJ_FLAG_DATA, false}};
    for (const Case &c : cases) {
        {
            // SetUp clears the record once per test, not once per case, so the loop has to do it
            // again.
            std::lock_guard<std::mutex> guard(g_freedItemsLock);
            g_freedItems.clear();
        }
        t_linklist *x = linklist_new();
        linklist_flags(x, c.listflags);
        Counted *a = newCounted(1);
        Counted *b = newCounted(2);
        linklist_append(x, a);
        linklist_append(x, b);
        linklist_clear(x);
        EXPECT_EQ(linklist_getsize(x), 0);
        EXPECT_EQ(freedItemIds().size(), c.freed ? 2u : 0u) << "flags " << c.listflags;
        // Lists flagged as reference or data leave their elements alone, so here the test still
        // owns both objects.
        if (!c.freed) {
            object_free(a);
            object_free(b);
        }
        object_free(x);
    }
}

// Three removals are compared. Index 0 is deleted but flagged as a reference, so object 1
// survives. Object 2 moves to index 0 and is chucked, so it survives too. Object 3 has no such
// protection and is freed on deletion. The test then frees 1 and 2, which gives the final order 3,
// 1, 2.
TEST_F(Linklist, ElementFlagsProtectSingleElements)
{
    t_linklist *x = linklist_new();
    Counted *kept = newCounted(1);
    Counted *chucked = newCounted(2);
    linklist_append(x, kept);
    linklist_append(x, chucked);
    linklist_append(x, newCounted(3));
    linklist_objptrflags(x, kept, OBJ_FLAG_REF);
    EXPECT_EQ(linklist_deleteindex(x, 0), 0);
    EXPECT_EQ(linklist_chuckindex(x, 0), 0);
    EXPECT_TRUE(freedItemIds().empty());
    EXPECT_EQ(linklist_getsize(x), 1);
    EXPECT_EQ(linklist_deleteobject(x, linklist_getindex(x, 0)), 0);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{3}));
    EXPECT_EQ(linklist_deleteindex(x, 0), -1);
    object_free(kept);
    object_free(chucked);
    object_free(x);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{3, 1, 2}));
}

TEST_F(Linklist, ChuckedElementOutlivesItsList)
{
    Counted *a = newCounted(1);
    t_linklist *x = linklist_new();
    linklist_append(x, a);
    EXPECT_EQ(linklist_chuckobject(x, a), 0);
    EXPECT_EQ(linklist_chuckobject(x, a), -1);
    linklist_append(x, a);
    // Chucking the list itself releases its elements in the same way as chucking one of them, so a
    // is still alive and belongs to the test.
    linklist_chuck(x);
    EXPECT_TRUE(freedItemIds().empty());
    object_free(a);
}

TEST_F(Linklist, MemoryBlockListFreesItsBlocks)
{
    /* Under the address sanitizer a block left behind is reported as a leak. */
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_MEMORY);
    for (int i = 0; i < 4; ++i)
        linklist_append(x, sysmem_newptr(32));
    linklist_deleteindex(x, 1);
    EXPECT_EQ(linklist_getsize(x), 3);
    object_free(x);
}

// b takes over a's place and is freed with the list, while a passes back to the test.
TEST_F(Linklist, SubstituteReplacesWithoutFreeing)
{
    t_linklist *x = linklist_new();
    Counted *a = newCounted(1);
    Counted *b = newCounted(2);
    linklist_append(x, a);
    EXPECT_EQ(linklist_substitute(x, a, b), 0);
    EXPECT_EQ(linklist_getindex(x, 0), b);
    EXPECT_TRUE(freedItemIds().empty());
    object_free(x);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{2}));
    object_free(a);
}

TEST_F(Linklist, DeleteObjRangeRemovesNeighbours)
{
    t_linklist *x = linklist_new();
    std::vector<Counted *> objs;
    for (int i = 0; i < 5; ++i) {
        objs.push_back(newCounted(i));
        linklist_append(x, objs.back());
    }
    // The range is an array of elements closed by a null entry. Objects 0 and 4 stay, so objs[4]
    // moves from index 4 to index 1.
    void *range[] = {objs[1], objs[2], objs[3], nullptr};
    linklist_deleteobjrange(x, range);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(linklist_getsize(x), 2);
    EXPECT_EQ(linklist_getindex(x, 1), objs[4]);
    object_free(x);
}

long idIsOdd(void *element, void *) { return idOf(element) % 2; }

TEST_F(Linklist, PruneFreesOrKeepsByMode)
{
    t_linklist *x = linklist_new();
    std::vector<Counted *> objs;
    for (int i = 0; i < 5; ++i) {
        objs.push_back(newCounted(i));
        linklist_append(x, objs.back());
    }
    // A last argument of 1 removes matches without freeing them, which leaves 0 2 4. Objects 1 and
    // 3 are then appended again, and the second prune, with 0, frees them.
    linklist_prune(x, idIsOdd, nullptr, 1);
    EXPECT_TRUE(freedItemIds().empty());
    EXPECT_EQ(linklist_getsize(x), 3);
    linklist_append(x, objs[1]);
    linklist_append(x, objs[3]);
    linklist_prune(x, idIsOdd, nullptr, 0);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{1, 3}));
    EXPECT_EQ(linklist_getsize(x), 3);
    object_free(x);
}

// With the reference flag, methodall adds 3 to both objects and methodindex adds 4 to the second,
// giving 3 and 7. With the data or memory flag, no message is delivered and the hits stay 0.
TEST_F(Linklist, MethodsReachReferencesButNotPlainData)
{
    t_symbol *bump = gensym("bump");
    Counted *a = newCounted(1);
    Counted *b = newCounted(2);
    struct Case {
        t_atom_long listflags;
        long hits;
    };
    const Case cases[] = {{OBJ_FLAG_REF, 3}, {OBJ_FLAG_DATA, 0}, {OBJ_FLAG_MEMORY, 0}};
    for (const Case &c : cases) {
        a->hits = b->hits = 0;
        t_linklist *x = linklist_new();
        linklist_append(x, a);
        linklist_append(x, b);
        linklist_flags(x, c.listflags);
        linklist_methodall(x, bump, item(3));
        EXPECT_EQ(a->hits, c.hits) << "flags " << c.listflags;
        EXPECT_EQ(b->hits, c.hits) << "flags " << c.listflags;
        linklist_methodindex(x, 1, bump, item(4));
        EXPECT_EQ(b->hits, c.hits ? 7 : 0) << "flags " << c.listflags;
        // Turns the list back into one that owns nothing before it is freed. Both objects are
        // needed by the next case, and under the memory flag the list would free them as plain
        // blocks.
        linklist_flags(x, OBJ_FLAG_REF);
        object_free(x);
    }
    EXPECT_TRUE(freedItemIds().empty());
    object_free(a);
    object_free(b);
}

/* Walks */

TEST_F(Linklist, FunAllBreakStopsAtFirstNonZero)
{
    t_linklist *x = dataList({1, 2, 3, 4});
    std::vector<intptr_t> seen;
    Visit visit = [&](void *e) {
        seen.push_back(valueOf(e));
        return valueOf(e) == 2 ? 1L : 0L;
    };
    // The answer is the index at which the walk stopped, here 1 for the element 2. A plain funall
    // ignores the visitor's results, goes to the end and answers 0.
    EXPECT_EQ(linklist_funall_break(x, callVisit, &visit), 1);
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2}));
    seen.clear();
    EXPECT_EQ(linklist_funall(x, callVisit, &visit), 0);
    EXPECT_EQ(seen.size(), 4u);
    // funindex hands back the visitor's own result: index 1 holds 2, for which the visitor answers
    // 1.
    EXPECT_EQ(valueOf(linklist_funindex(x, 1, callVisit, &visit)), 1);
    EXPECT_EQ(linklist_funindex(x, 9, callVisit, &visit), nullptr);
    object_free(x);
}

TEST_F(Linklist, DeletingVisitedElementDuringWalkFreesItAtOnce)
{
    t_linklist *x = linklist_new();
    for (int i = 0; i < 3; ++i)
        linklist_append(x, newCounted(i));
    std::vector<long> seen;
    // Deleting the element being visited takes effect inside the callback: the object is freed and
    // the count drops from 3 to 2, yet the walk goes on to element 2.
    Visit visit = [&](void *e) {
        seen.push_back(idOf(e));
        EXPECT_EQ(linklist_isiterating(x), 1);
        if (idOf(e) == 1) {
            EXPECT_EQ(linklist_deleteobject(x, e), 0);
            EXPECT_EQ(freedItemIds(), (std::vector<int>{1}));
            EXPECT_EQ(linklist_getsize(x), 2);
        }
        return 0L;
    };
    linklist_funall(x, callVisit, &visit);
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(linklist_isiterating(x), 0);
    EXPECT_EQ(linklist_getsize(x), 2);
    object_free(x);
}

// Deleting a node the walk is not on frees its object at once but leaves the node in place. The
// call answers -1, the count stays 4 and index 2 reads as null. The walk passes over the emptied
// node, and when it ends the node is gone and the count is 3.
TEST_F(Linklist, DeletingAnotherElementDuringWalkIsDeferredAndSkipped)
{
    t_linklist *x = linklist_new();
    std::vector<Counted *> objs;
    for (int i = 0; i < 4; ++i) {
        objs.push_back(newCounted(i));
        linklist_append(x, objs.back());
    }
    std::vector<long> seen;
    Visit visit = [&](void *e) {
        seen.push_back(idOf(e));
        if (idOf(e) == 0) {
            t_llelem *node = linklist_objptr2nodeptr(x, objs[2]);
            EXPECT_EQ(linklist_deleteptr(x, node), -1);
            EXPECT_EQ(freedItemIds(), (std::vector<int>{2}));
            EXPECT_EQ(linklist_getsize(x), 4);
            EXPECT_EQ(linklist_getindex(x, 2), nullptr);
        }
        return 0L;
    };
    linklist_funall(x, callVisit, &visit);
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 3}));
    EXPECT_EQ(linklist_getsize(x), 3);
    EXPECT_EQ(linklist_getindex(x, 2), objs[3]);
    object_free(x);
}

TEST_F(Linklist, DeletingTheNextElementDuringWalkIsSafe)
{
    t_linklist *x = linklist_new();
    for (int i = 0; i < 4; ++i)
        linklist_append(x, newCounted(i));
    std::vector<long> seen;
    Visit visit = [&](void *e) {
        seen.push_back(idOf(e));
        // The neighbour is looked up before e is deleted, because the lookup starts from e.
        // Visiting 0 removes 0 and 1, and visiting 2 removes 2 and 3, so two visits empty the
        // list.
        void *next = nullptr;
        linklist_next(x, e, &next);
        linklist_deleteobject(x, e);
        if (next)
            linklist_deleteobject(x, next);
        return 0L;
    };
    linklist_funall(x, callVisit, &visit);
    EXPECT_EQ(seen, (std::vector<long>{0, 2}));
    EXPECT_EQ(linklist_getsize(x), 0);
    EXPECT_EQ(freedItemIds().size(), 4u);
    object_free(x);
}

// The inner walk runs in full while the outer one stands on 0. It deletes 1, so the outer walk has
// to go on with 2. The object is freed once and its node is gone after both walks.
TEST_F(Linklist, NestedWalksSurviveDeletionOfTheOuterWalksNextNode)
{
    t_linklist *x = linklist_new();
    for (int i = 0; i < 4; ++i)
        linklist_append(x, newCounted(i));
    std::vector<std::string> seen;
    Visit inner = [&](void *e) {
        seen.push_back("inner " + std::to_string(idOf(e)));
        /* The inner walk removes the node the outer walk continues with. */
        if (idOf(e) == 1)
            linklist_deleteobject(x, e);
        return 0L;
    };
    Visit outer = [&](void *e) {
        seen.push_back("outer " + std::to_string(idOf(e)));
        if (idOf(e) == 0)
            linklist_funall(x, callVisit, &inner);
        // Still 1 after the inner walk has ended, because the outer walk is in progress.
        EXPECT_EQ(linklist_isiterating(x), 1);
        return 0L;
    };
    linklist_funall(x, callVisit, &outer);
    const std::vector<std::string> expected = {"outer 0", "inner 0", "inner 1", "inner 2",
                                               "inner 3", "outer 2", "outer 3"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(freedItemIds(), (std::vector<int>{1}));
    EXPECT_EQ(linklist_getsize(x), 3);
    object_free(x);
}

// Clearing from within the visit to 1 frees all four objects, including the one being visited.
// Elements 2 and 3 are not visited, and the list reads as empty afterwards.
TEST_F(Linklist, ClearDuringWalkEndsTheWalk)
{
    t_linklist *x = linklist_new();
    for (int i = 0; i < 4; ++i)
        linklist_append(x, newCounted(i));
    std::vector<long> seen;
    Visit visit = [&](void *e) {
        seen.push_back(idOf(e));
        if (idOf(e) == 1)
            linklist_clear(x);
        return 0L;
    };
    linklist_funall(x, callVisit, &visit);
    EXPECT_EQ(seen, (std::vector<long>{0, 1}));
    EXPECT_EQ(freedItemIds().size(), 4u);
    EXPECT_EQ(linklist_getsize(x), 0);
    object_free(x);
}

TEST_F(Linklist, LockIsRecursiveForFunctionsThatHoldIt)
{
    /* findfirst holds the lock while its test runs; the test may read the same list. */
    t_linklist *x = dataList({1, 2, 3});
    // The list travels as the extra argument, since a lambda that captures nothing can convert to
    // a plain function pointer. Without a recursive lock, getindex would wait for its own thread.
    auto isThirdElement = [](void *element, void *list) -> long {
        return linklist_getindex(static_cast<t_linklist *>(list), 2) == element;
    };
    void *found = nullptr;
    EXPECT_EQ(linklist_findfirst(x, &found, isThirdElement, x), 2);
    EXPECT_EQ(valueOf(found), 3);
    object_free(x);
}

TEST_F(Linklist, LockFieldExcludesListCallsWhenTakenThroughTheThreadLayer)
{
    /* Code outside the list may hold the list's lock with the thread layer's mutex calls: a
       list call from another thread then waits for it. */
    t_linklist *x = dataList({1, 2});
    ASSERT_NE(x->lock, nullptr);
    ASSERT_EQ(systhread_mutex_lock(x->lock), 0);
    std::atomic<bool> appended{false};
    std::atomic<pid_t> otherId{0};
    std::thread other([&] {
        // Published before the append, so the main thread knows which thread to watch once this
        // one blocks.
        otherId.store(zovtest::threadId());
        linklist_append(x, item(3));
        appended.store(true);
    });
    EXPECT_TRUE(zovtest::eventually([&] { return otherId.load() != 0; }));
    EXPECT_TRUE(zovtest::asleep(otherId.load())) << "the append waits for the lock";
    EXPECT_FALSE(appended.load());
    /* Recursive for the holder: its own list calls go through. */
    EXPECT_EQ(linklist_getindex(x, 1), item(2));
    // The unlock must come before the join, since the other thread cannot finish its append while
    // the lock is held.
    EXPECT_EQ(systhread_mutex_unlock(x->lock), 0);
    other.join();
    EXPECT_TRUE(appended.load());
    // Succeeds only if the other thread let go of the lock when its append finished.
    ASSERT_EQ(systhread_mutex_trylock(x->lock), 0);
    EXPECT_EQ(systhread_mutex_unlock(x->lock), 0);
    object_free(x);
}

// The order after a shuffle is not predictable, so the values are sorted before comparing. This
// catches lost or repeated elements but does not require the order to change.
TEST_F(Linklist, ShuffleKeepsEveryElement)
{
    t_linklist *x = dataList({1, 2, 3, 4, 5, 6, 7, 8});
    linklist_shuffle(x);
    std::vector<intptr_t> after = contents(x);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    object_free(x);
}

// One thread walks without pause while four others append 500 values apiece and remove the even
// ones. This leaves 250 per thread, 1000 in all, provided that no append is lost and nodes deleted
// during a walk are gone in the end.
TEST_F(Linklist, ConcurrentAppendsRemovalsAndWalksKeepTheCount)
{
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_DATA);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::atomic<bool> stop{false};
    std::atomic<long> visits{0};
    Visit visit = [&](void *) {
        visits.fetch_add(1);
        return 0L;
    };
    std::thread walker([&] {
        while (!stop.load())
            linklist_funall(x, callVisit, &visit);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([x, t] {
            for (int i = 1; i <= kPerThread; ++i) {
                // The spacing of 100000 keeps the threads' values apart, so a thread deletes only
                // what it appended. Counting from 1 keeps the first thread from storing a null
                // element.
                void *mine = item(t * 100000 + i);
                linklist_append(x, mine);
                if (i % 2 == 0)
                    linklist_deleteobject(x, mine);
            }
        });
    }
    for (std::thread &w : writers)
        w.join();
    // Stops the walker after the writers have finished, so that walks can overlap the changes to
    // the end. The count is read after the walker is joined, when no walk can still hold back a
    // removal.
    stop.store(true);
    walker.join();
    EXPECT_EQ(linklist_getsize(x), kThreads * kPerThread / 2);
    EXPECT_EQ(linklist_isiterating(x), 0);
    object_free(x);
}

} // namespace
