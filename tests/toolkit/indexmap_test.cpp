/* The row index map: rows in order with index and reverse lookups, growth in steps, single and
   multiple deletion, duplicated references, clearing, sorting with the caller's comparison,
   and writers on four threads beside a reader that paints. Headless. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "object/objects.h"
#include "object/obexinit.h"
#include "toolkit/dataview/indexmap.h"

namespace {

void *row(std::uintptr_t k) { return reinterpret_cast<void *>(k * 16 + 16); }
std::uintptr_t key(void *r) { return (reinterpret_cast<std::uintptr_t>(r) - 16) / 16; }

std::vector<std::uintptr_t> order(t_indexmap *m)
{
    std::vector<std::uintptr_t> out;
    for (t_atom_long i = 0; i < indexmap_getsize(m); ++i)
        out.push_back(key(indexmap_datafromindex(m, i)));
    return out;
}

/* Every slot's row answers its own index (rows held once). */
void expectConsistent(t_indexmap *m)
{
    for (t_atom_long i = 0; i < indexmap_getsize(m); ++i) {
        t_atom_long found = -7;
        ASSERT_EQ(indexmap_indexfromdata(m, indexmap_datafromindex(m, i), &found), 0);
        EXPECT_EQ(found, i);
    }
}

class IndexMap : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::start_object_system();
        indexmap_initclass();
    }
    void SetUp() override { map = indexmap_new(); }
    void TearDown() override { object_free(map); }
    void fill(std::initializer_list<std::uintptr_t> keys)
    {
        for (std::uintptr_t k : keys)
            indexmap_append(map, row(k));
    }
    t_indexmap *map = nullptr;
};

TEST_F(IndexMap, ANewMapIsEmptyAndFindsNothing)
{
    EXPECT_EQ(indexmap_getsize(map), 0);
    EXPECT_EQ(indexmap_datafromindex(map, 0), nullptr);
    EXPECT_EQ(indexmap_datafromindex(map, -1), nullptr);
    t_atom_long index = 42;
    EXPECT_EQ(indexmap_indexfromdata(map, row(1), &index), -1);
    EXPECT_EQ(index, 42);
    EXPECT_EQ(zov::toolkit::indexmapCapacity(map), 100);
}

TEST_F(IndexMap, GrowsInStepsOfAHundredKeepingEveryRowAtItsIndex)
{
    for (std::uintptr_t k = 0; k < 100; ++k)
        indexmap_append(map, row(k));
    EXPECT_EQ(zov::toolkit::indexmapCapacity(map), 100);
    indexmap_append(map, row(100));
    EXPECT_EQ(zov::toolkit::indexmapCapacity(map), 200);
    ASSERT_EQ(indexmap_getsize(map), 101);
    for (std::uintptr_t k = 0; k <= 100; ++k)
        EXPECT_EQ(indexmap_datafromindex(map, static_cast<t_atom_long>(k)), row(k));
    EXPECT_EQ(indexmap_datafromindex(map, 101), nullptr);
    expectConsistent(map);
}

struct DeleteCase {
    const char *name;
    std::vector<std::uintptr_t> removed; /* one element: a single deletion */
    t_atom_long result;
    std::vector<std::uintptr_t> after;
};

TEST_F(IndexMap, DeletionsCloseTheGapAndRenumber)
{
    const DeleteCase cases[] = {
        {"last only lowers the count", {4}, 0, {0, 1, 2, 3}},
        {"first moves every row down", {0}, 0, {1, 2, 3, 4}},
        {"middle", {2}, 0, {0, 1, 3, 4}},
        {"absent changes nothing", {9}, -1, {0, 1, 2, 3, 4}},
        {"several, some absent", {9, 3, 0, 7, 4}, 0, {1, 2}},
        {"several, one listed twice", {1, 1, 3}, 0, {0, 2, 4}},
        {"several, all", {4, 3, 2, 1, 0}, 0, {}},
        {"several, none present", {5, 6}, 0, {0, 1, 2, 3, 4}},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        indexmap_clear(map);
        fill({0, 1, 2, 3, 4});
        std::vector<void *> rows;
        for (std::uintptr_t k : c.removed)
            rows.push_back(row(k));
        const t_atom_long result = rows.size() == 1
                                       ? indexmap_delete(map, rows[0])
                                       : indexmap_delete_multi(map, static_cast<t_atom_long>(rows.size()), rows.data());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(order(map), c.after);
        expectConsistent(map);
        for (std::uintptr_t k : c.removed) {
            bool kept = false;
            for (std::uintptr_t a : c.after)
                kept = kept || a == k;
            if (!kept) {
                EXPECT_EQ(indexmap_indexfromdata(map, row(k), nullptr), -1) << k;
            }
        }
    }
}

/* A reference appended twice holds two slots; the newer is found and deleted first, then the
   older is found again; sorting moves both without losing either. Freed once each (the
   address sanitizer sees a second free or a leak). */
TEST_F(IndexMap, ADuplicatedReferenceHoldsTwoSlotsAndTheNewerIsFound)
{
    fill({1, 2, 1, 3});
    ASSERT_EQ(indexmap_getsize(map), 4);
    t_atom_long index = -1;
    ASSERT_EQ(indexmap_indexfromdata(map, row(1), &index), 0);
    EXPECT_EQ(index, 2);

    indexmap_sort(map, [](void *a, void *b) -> long { return key(a) <= key(b); });
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{1, 1, 2, 3}));
    ASSERT_EQ(indexmap_indexfromdata(map, row(1), &index), 0);
    EXPECT_EQ(index, 1); /* the newer slot, which the stable sort kept second */

    EXPECT_EQ(indexmap_delete(map, row(1)), 0);
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{1, 2, 3}));
    ASSERT_EQ(indexmap_indexfromdata(map, row(1), &index), 0);
    EXPECT_EQ(index, 0);

    void *again[] = {row(1)};
    indexmap_append(map, row(1));
    EXPECT_EQ(indexmap_delete_multi(map, 1, again), 0);
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{1, 2, 3}));
    EXPECT_EQ(indexmap_delete_multi(map, 1, again), 0);
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{2, 3}));
    EXPECT_EQ(indexmap_delete(map, row(1)), -1);
    expectConsistent(map);
    indexmap_append(map, row(2)); /* left for the destructor to free with its twin */
}

TEST_F(IndexMap, AClearEmptiesTheMapAndStartsAgainAtIndexZero)
{
    for (std::uintptr_t k = 0; k < 250; ++k)
        indexmap_append(map, row(k));
    ASSERT_EQ(zov::toolkit::indexmapCapacity(map), 300);
    indexmap_clear(map);
    EXPECT_EQ(indexmap_getsize(map), 0);
    EXPECT_EQ(zov::toolkit::indexmapCapacity(map), 100);
    EXPECT_EQ(indexmap_indexfromdata(map, row(7), nullptr), -1);
    indexmap_append(map, row(7));
    t_atom_long index = -1;
    ASSERT_EQ(indexmap_indexfromdata(map, row(7), &index), 0);
    EXPECT_EQ(index, 0);
}

/* The comparison answers non-zero when a may stay first; on zero b goes first, so a
   comparison that says yes for equal keys keeps equal rows in their order and a strict one
   swaps each pair it meets. Keys: row k sorts by k / 10. */
TEST_F(IndexMap, SortingFollowsTheComparisonAndRenumbers)
{
    static std::atomic<int> asked{0};
    asked = 0;
    indexmap_sort(map, [](void *, void *) -> long { ++asked; return 1; });
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(indexmap_getsize(map), 0);

    fill({31, 12, 30, 11, 20, 10, 32});
    indexmap_sort(map, [](void *a, void *b) -> long { return key(a) / 10 <= key(b) / 10; });
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{12, 11, 10, 20, 31, 30, 32}));
    expectConsistent(map);

    indexmap_sort(map, [](void *a, void *b) -> long { return key(a) > key(b); });
    EXPECT_EQ(order(map), (std::vector<std::uintptr_t>{32, 31, 30, 20, 12, 11, 10}));
    expectConsistent(map);
}

/* Four threads append and delete their own rows while this thread reads as a paint would and
   sorts now and then. Every read answers a row some writer appended (or null past the end);
   afterwards exactly the rows not deleted are left, each at its own index. */
TEST_F(IndexMap, WritersOnFourThreadsBesideAReaderAndASorter)
{
    constexpr std::uintptr_t perThread = 4000;
    std::atomic<int> running{4};
    std::vector<std::thread> writers;
    for (std::uintptr_t t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            const std::uintptr_t base = (t + 1) * 100000;
            for (std::uintptr_t i = 0; i < perThread; ++i) {
                indexmap_append(map, row(base + i));
                if (i % 2 == 1) {
                    if (i % 4 == 1) {
                        indexmap_delete(map, row(base + i));
                    } else {
                        void *pair[] = {row(base + i), row(base + 7 * perThread)};
                        indexmap_delete_multi(map, 2, pair);
                    }
                }
            }
            --running;
        });
    long reads = 0;
    long sorts = 0;
    while (running.load() > 0 || reads == 0) {
        const t_atom_long size = indexmap_getsize(map);
        for (t_atom_long i = 0; i < size; i += 37) {
            void *r = indexmap_datafromindex(map, i);
            if (!r)
                continue;
            const std::uintptr_t k = key(r);
            ASSERT_TRUE(k >= 100000 && k < 500000 && k % 100000 < perThread) << k;
            t_atom_long found = -1;
            indexmap_indexfromdata(map, r, &found);
            ++reads;
        }
        if (++sorts % 16 == 0)
            indexmap_sort(map, [](void *a, void *b) -> long { return key(a) % 100000 <= key(b) % 100000; });
    }
    for (std::thread &w : writers)
        w.join();
    EXPECT_GT(reads, 0);
    ASSERT_EQ(indexmap_getsize(map), static_cast<t_atom_long>(4 * perThread / 2));
    std::set<std::uintptr_t> left;
    for (std::uintptr_t k : order(map))
        left.insert(k);
    EXPECT_EQ(left.size(), 4 * perThread / 2);
    for (std::uintptr_t k : left)
        EXPECT_EQ(k % 2, 0u) << k;
    expectConsistent(map);
}

} // namespace
