/* Every key is found, replaced and deleted through the slot indexes, in tables far larger
   than their slot count and in small ones, while the key order, the slot count and the
   per-slot figures stay those of plain slot lists (slot by slot, insertion order within a
   slot). */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/hashtab.h"
#include "kernel/hashtabindex.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "readersbeside.h"
#include "testconsole.h"

namespace {

std::vector<t_symbol *> manyKeys(const char *stem, int n)
{
    std::vector<t_symbol *> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(gensym((std::string(stem) + std::to_string(i)).c_str()));
    return keys;
}

/* The order the keys must come out in: slot by slot, each slot in insertion order. */
std::vector<t_symbol *> slotOrder(const std::vector<t_symbol *> &inserted, t_atom_long slotcount)
{
    std::map<t_ptr_uint, std::vector<t_symbol *>> bySlot;
    for (t_symbol *k : inserted)
        bySlot[reinterpret_cast<t_ptr_uint>(k) % static_cast<t_ptr_uint>(slotcount)].push_back(k);
    std::vector<t_symbol *> order;
    for (auto &[slot, keys] : bySlot)
        order.insert(order.end(), keys.begin(), keys.end());
    return order;
}

std::vector<t_symbol *> keysOf(t_hashtab *x)
{
    long n = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(x, &n, &keys);
    std::vector<t_symbol *> out(keys, keys + n);
    sysmem_freeptr(keys);
    return out;
}

class HashtabIndex : public ::testing::Test {
protected:
    void SetUp() override { zov::start_object_system(); }
};

TEST_F(HashtabIndex, LargeTablesFindReplaceAndDeleteEveryKeyInSlotOrder)
{
    for (long slots : {1L, 59L}) {
        std::vector<t_symbol *> keys = manyKeys(slots == 1 ? "hix_one_" : "hix_many_", 6000);
        t_hashtab *x = hashtab_new(slots);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i)), 0);
        EXPECT_EQ(x->slotcount, slots);
        EXPECT_EQ(hashtab_getsize(x), 6000);
        for (size_t i = 0; i < keys.size(); i += 7) {
            t_atom_long v = -1;
            ASSERT_EQ(hashtab_lookuplong(x, keys[i], &v), 0) << i;
            EXPECT_EQ(v, static_cast<t_atom_long>(i));
        }

        /* Delete every third key, replace every fifth, add some back: the survivors keep
           their places, the re-added ones go to the end of their slots. */
        std::vector<t_symbol *> inserted;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i % 3 == 0)
                ASSERT_EQ(hashtab_delete(x, keys[i]), 0);
            else
                inserted.push_back(keys[i]);
        }
        for (size_t i = 0; i < keys.size(); i += 5)
            hashtab_storelong(x, keys[i], -static_cast<t_atom_long>(i));
        for (size_t i = 0; i < keys.size(); i += 5) {
            if (i % 3 == 0)
                inserted.push_back(keys[i]);
        }
        EXPECT_EQ(keysOf(x), slotOrder(inserted, slots)) << slots << " slots";
        for (size_t i = 0; i < keys.size(); ++i) {
            t_atom_long v = 0;
            const bool present = i % 3 != 0 || i % 5 == 0;
            ASSERT_EQ(hashtab_lookuplong(x, keys[i], &v), present ? 0 : -1) << i;
            if (present) {
                EXPECT_EQ(v, i % 5 == 0 ? -static_cast<t_atom_long>(i) : static_cast<t_atom_long>(i));
            }
        }
        EXPECT_EQ(hashtab_delete(x, keys[3]), -1);
        hashtab_clear(x);
        EXPECT_EQ(hashtab_getsize(x), 0);
        t_atom_long v = 0;
        EXPECT_EQ(hashtab_lookuplong(x, keys[1], &v), -1);
        hashtab_storelong(x, keys[1], 11);
        EXPECT_EQ(hashtab_lookuplong(x, keys[1], &v), 0);
        EXPECT_EQ(v, 11);
        object_free(x);
    }
}

/* Random stores and deletes, checked against a map: in long slots, and in short ones where
   deleted entries are kept and reused by the next keys of their slot. The null key (slot 0,
   never indexed) takes part, searched beside the indexed keys of its slot, and so does a key
   at an odd address (keys are only compared, never read), which the index cannot mark and
   leaves to its slot's list. */
TEST_F(HashtabIndex, RandomStoresAndDeletesAgreeWithAMap)
{
    struct Case {
        const char *stem;
        long slots;
        int keys;
    };
    const Case cases[] = {{"hix_random_", 3, 3000}, {"hix_short_random_", 59, 30}, {"hix_one_random_", 1, 6}};
    for (const Case &c : cases) {
        std::vector<t_symbol *> keys = manyKeys(c.stem, c.keys);
        keys.push_back(nullptr);
        keys.push_back(reinterpret_cast<t_symbol *>(reinterpret_cast<t_ptr_uint>(keys[0]) | 1));
        t_hashtab *x = hashtab_new(c.slots);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        std::map<t_symbol *, t_atom_long> model;
        std::mt19937 random(161);
        for (int step = 0; step < 60000; ++step) {
            t_symbol *k = keys[random() % keys.size()];
            if (random() % 3 == 0) {
                EXPECT_EQ(hashtab_delete(x, k), model.erase(k) ? 0 : -1);
            } else {
                hashtab_storelong(x, k, step);
                model[k] = step;
            }
        }
        EXPECT_EQ(hashtab_getsize(x), static_cast<t_atom_long>(model.size())) << c.stem;
        for (t_symbol *k : keys) {
            t_atom_long v = -1;
            auto found = model.find(k);
            ASSERT_EQ(hashtab_lookuplong(x, k, &v), found == model.end() ? -1 : 0) << c.stem;
            if (found != model.end()) {
                EXPECT_EQ(v, found->second) << c.stem;
            }
        }
        object_free(x);
    }
}

/* A removed entry waits as a shell for the slot's next new key, which takes that very
   entry; shells never taken are released with the table (the leak check's part). */
TEST_F(HashtabIndex, RemovedEntriesAreReusedByTheSlotsNextKeys)
{
    struct Case {
        const char *stem;
        int kept;      /* keys stored and left */
        int removed;   /* keys stored, then deleted */
        int added;     /* keys stored after the deletions */
    };
    const Case cases[] = {{"hix_shell_none_", 3, 0, 2}, {"hix_shell_some_", 2, 3, 2}, {"hix_shell_all_", 0, 4, 6}};
    for (const Case &c : cases) {
        t_hashtab *x = hashtab_new(1);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        std::vector<t_symbol *> keys = manyKeys(c.stem, c.kept + c.removed + c.added);
        for (int i = 0; i < c.kept + c.removed; ++i)
            hashtab_storelong(x, keys[i], i);
        std::vector<t_hashtab_entry *> freed;
        for (int i = c.kept; i < c.kept + c.removed; ++i) {
            t_hashtab_entry *e = nullptr;
            ASSERT_EQ(hashtab_lookupentry(x, keys[i], &e), 0) << c.stem;
            freed.push_back(e);
            ASSERT_EQ(hashtab_delete(x, keys[i]), 0) << c.stem;
        }
        for (int i = c.kept + c.removed; i < c.kept + c.removed + c.added; ++i)
            hashtab_storelong(x, keys[i], i);
        int reused = 0;
        for (int i = c.kept + c.removed; i < c.kept + c.removed + c.added; ++i) {
            t_hashtab_entry *e = nullptr;
            ASSERT_EQ(hashtab_lookupentry(x, keys[i], &e), 0) << c.stem;
            reused += std::count(freed.begin(), freed.end(), e) > 0 ? 1 : 0;
        }
        EXPECT_EQ(reused, std::min(c.removed, c.added)) << c.stem;
        for (int i = 0; i < c.kept + c.removed + c.added; ++i) {
            t_atom_long v = -1;
            const bool gone = i >= c.kept && i < c.kept + c.removed;
            EXPECT_EQ(hashtab_lookuplong(x, keys[i], &v), gone ? -1 : 0) << c.stem << i;
            if (!gone) {
                EXPECT_EQ(v, i) << c.stem << i;
            }
        }
        EXPECT_EQ(hashtab_getsize(x), c.kept + c.added) << c.stem;
        object_free(x);
    }
}

void *deleteEveryOther(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *table = static_cast<t_hashtab *>(va_arg(args, void *));
    va_end(args);
    t_symbol *k = static_cast<t_hashtab_entry *>(entry)->key;
    if (std::string(k->s_name).back() % 2 == 0)
        hashtab_delete(table, k);
    return nullptr;
}

TEST_F(HashtabIndex, WalksMayDeleteFromLongSlots)
{
    std::vector<t_symbol *> keys = manyKeys("hix_walk_", 500);
    t_hashtab *x = hashtab_new(1);
    hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    for (t_symbol *k : keys)
        hashtab_storelong(x, k, 1);
    hashtab_funall(x, deleteEveryOther, x);
    std::vector<t_symbol *> left;
    for (t_symbol *k : keys) {
        if (std::string(k->s_name).back() % 2 != 0)
            left.push_back(k);
    }
    EXPECT_EQ(keysOf(x), left);
    for (t_symbol *k : left) {
        t_atom_long v = 0;
        EXPECT_EQ(hashtab_lookuplong(x, k, &v), 0);
    }
    object_free(x);
}

/* The index keeps a copy of each value beside its key. A caller holding an entry may write
   its value directly: every way an entry leaves the table makes later lookups read the
   entry, in short slots and long ones, and replacing the value through the table again
   reaches both. */
void writeThroughEntry(t_hashtab_entry *entry, t_atom_long number)
{
    entry->value = reinterpret_cast<t_object *>(number);
}

void *writeNineHundred(void *entry, ...)
{
    writeThroughEntry(static_cast<t_hashtab_entry *>(entry), 900);
    return nullptr;
}

long byKeyName(void *a, void *b)
{
    return std::string(static_cast<t_hashtab_entry *>(a)->key->s_name) <=
           std::string(static_cast<t_hashtab_entry *>(b)->key->s_name);
}

void expectLookupsSee(t_hashtab *x, t_symbol *k, t_atom_long number, const std::string &what)
{
    t_atom_long asLong = -1;
    t_object *asObject = nullptr;
    t_object *withFlags = nullptr;
    long flags = 0;
    EXPECT_EQ(hashtab_lookuplong(x, k, &asLong), 0) << what;
    EXPECT_EQ(hashtab_lookup(x, k, &asObject), 0) << what;
    EXPECT_EQ(hashtab_lookupflags(x, k, &withFlags, &flags), 0) << what;
    EXPECT_EQ(asLong, number) << what;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(asObject), number) << what;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(withFlags), number) << what;
}

/* The look-up made before a removal answers as hashtab_lookup does, in short slots walked
   under their lock and in long indexed ones, and the slot it leaves unindexed still stores,
   finds and removes its keys. */
TEST_F(HashtabIndex, LookupBeforeRemovalAnswersAsLookupDoes)
{
    struct Case {
        const char *stem;
        long slots;
        int keys;
    };
    const Case cases[] = {{"hix_removal_wide_", 10007, 40}, {"hix_removal_long_", 3, 300}};
    for (const Case &c : cases) {
        std::vector<t_symbol *> keys = manyKeys(c.stem, c.keys);
        t_hashtab *x = hashtab_new(c.slots);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        for (size_t i = 0; i < keys.size(); ++i)
            hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i + 1));
        for (size_t i = 0; i < keys.size(); i += 2) {
            t_object *value = nullptr;
            ASSERT_EQ(zov::lookupBeforeRemoval(x, keys[i], &value), 0) << c.stem << i;
            EXPECT_EQ(reinterpret_cast<t_atom_long>(value), static_cast<t_atom_long>(i + 1)) << c.stem << i;
            EXPECT_EQ(hashtab_delete(x, keys[i]), 0) << c.stem << i;
            value = reinterpret_cast<t_object *>(1);
            EXPECT_EQ(zov::lookupBeforeRemoval(x, keys[i], &value), -1) << c.stem << i;
            EXPECT_EQ(value, nullptr) << c.stem << i;
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            t_atom_long v = -1;
            EXPECT_EQ(hashtab_lookuplong(x, keys[i], &v), i % 2 ? 0 : -1) << c.stem << i;
            if (i % 2) {
                EXPECT_EQ(v, static_cast<t_atom_long>(i + 1)) << c.stem << i;
            }
        }
        for (size_t i = 0; i < keys.size(); i += 2)
            hashtab_storelong(x, keys[i], static_cast<t_atom_long>(1000 + i));
        for (size_t i = 0; i < keys.size(); ++i)
            expectLookupsSee(x, keys[i], static_cast<t_atom_long>(i % 2 ? i + 1 : 1000 + i), c.stem);
        object_free(x);
    }
}

TEST_F(HashtabIndex, ValuesWrittenThroughHandedOutEntriesAreWhatLookupsFind)
{
    using HandOut = void (*)(t_hashtab *x, t_symbol *k);
    struct Way {
        const char *name;
        HandOut handOut;
    };
    const Way ways[] = {
        {"lookupentry",
         [](t_hashtab *x, t_symbol *k) {
             t_hashtab_entry *entry = nullptr;
             ASSERT_EQ(hashtab_lookupentry(x, k, &entry), 0);
             writeThroughEntry(entry, 900);
         }},
        {"funall", [](t_hashtab *x, t_symbol *) { hashtab_funall(x, writeNineHundred, nullptr); }},
        {"funall_sorted",
         [](t_hashtab *x, t_symbol *) { hashtab_funall_sorted(x, writeNineHundred, nullptr, byKeyName); }},
        {"entriestolinklist",
         [](t_hashtab *x, t_symbol *) {
             t_linklist *entries = hashtab_entriestolinklist(x, nullptr);
             linklist_funall(entries, writeNineHundred, nullptr);
             linklist_chuck(entries);
         }},
    };
    for (long slots : {59L, 1L}) {
        for (const Way &way : ways) {
            const std::string what = std::string(way.name) + ", " + std::to_string(slots) + " slots";
            std::vector<t_symbol *> keys = manyKeys("hix_handed_", 40);
            t_hashtab *x = hashtab_new(slots);
            hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
            for (size_t i = 0; i < keys.size(); ++i)
                hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i));
            expectLookupsSee(x, keys[7], 7, what);

            way.handOut(x, keys[7]);
            expectLookupsSee(x, keys[7], 900, what);

            /* A store through the table reaches a handed-out entry and the lookups. */
            hashtab_storelong(x, keys[7], 70);
            expectLookupsSee(x, keys[7], 70, what);
            t_hashtab_entry *entry = nullptr;
            ASSERT_EQ(hashtab_lookupentry(x, keys[7], &entry), 0);
            EXPECT_EQ(reinterpret_cast<t_atom_long>(entry->value), 70) << what;
            writeThroughEntry(entry, 71);
            expectLookupsSee(x, keys[7], 71, what);

            /* Deleted and stored again, the key starts over with a fresh copy. */
            hashtab_delete(x, keys[7]);
            hashtab_storelong(x, keys[7], 72);
            expectLookupsSee(x, keys[7], 72, what);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i != 7 && std::string(way.name) == "lookupentry")
                    expectLookupsSee(x, keys[i], static_cast<t_atom_long>(i), what);
            }
            object_free(x);
        }
    }
}

struct WantedEntry {
    t_symbol *key;
    t_hashtab_entry *entry;
};

void *keepWantedEntry(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *wanted = static_cast<WantedEntry *>(va_arg(args, void *));
    va_end(args);
    if (static_cast<t_hashtab_entry *>(entry)->key == wanted->key)
        wanted->entry = static_cast<t_hashtab_entry *>(entry);
    return nullptr;
}

/* A short slot of a locking table gets its index only when a lookup first finds a key in
   it. Entries handed out before then (by a walk, which makes no index) keep being written by
   their holders after the index is made, so the index must read them from the entry, not
   from the copy it took when it was made. */
TEST_F(HashtabIndex, EntriesHandedOutBeforeTheSlotIsIndexedAreReadFromTheEntry)
{
    using Keep = t_hashtab_entry *(*)(t_hashtab *x, t_symbol *k);
    struct Way {
        const char *name;
        Keep keep;
    };
    const Way ways[] = {
        {"funall",
         [](t_hashtab *x, t_symbol *k) {
             WantedEntry wanted{k, nullptr};
             hashtab_funall(x, keepWantedEntry, &wanted);
             return wanted.entry;
         }},
        {"entriestolinklist",
         [](t_hashtab *x, t_symbol *k) {
             t_linklist *entries = hashtab_entriestolinklist(x, nullptr);
             t_hashtab_entry *found = nullptr;
             for (t_atom_long i = 0; i < linklist_getsize(entries); ++i) {
                 auto *entry = static_cast<t_hashtab_entry *>(linklist_getindex(entries, i));
                 if (entry->key == k)
                     found = entry;
             }
             linklist_chuck(entries);
             return found;
         }},
    };
    for (const Way &way : ways) {
        /* 59 slots and 12 keys: slots of one or two keys, none indexed at a store. */
        std::vector<t_symbol *> keys = manyKeys((std::string("hix_before_") + way.name + "_").c_str(), 12);
        t_hashtab *x = hashtab_new(59);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        for (size_t i = 0; i < keys.size(); ++i)
            hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i));
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string what = std::string(way.name) + ", key " + std::to_string(k);
            t_hashtab_entry *entry = way.keep(x, keys[k]);
            ASSERT_NE(entry, nullptr) << what;
            writeThroughEntry(entry, 500);
            expectLookupsSee(x, keys[k], 500, what); /* the first lookup that finds it */
            writeThroughEntry(entry, 501);
            expectLookupsSee(x, keys[k], 501, what);
            hashtab_storelong(x, keys[k], static_cast<t_atom_long>(k));
            expectLookupsSee(x, keys[k], static_cast<t_atom_long>(k), what);
        }
        EXPECT_EQ(keysOf(x), slotOrder(keys, 59)) << way.name;
        object_free(x);
    }
}

/* The prefetch walk reads a small read-only table's slot lists without a lock and hands back
   its entries' values; a locking table, or one too large to walk, is left alone. */
TEST_F(HashtabIndex, PrefetchWalksOnlySmallReadOnlyTables)
{
    struct Case {
        const char *name;
        long slots;
        bool readonly;
        int capacity;
        int expected;
    };
    const Case cases[] = {
        {"read-only", 59, true, 32, 10},
        {"read-only, few places", 59, true, 4, 4},
        {"locking", 59, false, 32, 0},
        {"read-only, large", 1999, true, 32, 0},
    };
    std::vector<t_symbol *> keys = manyKeys("hix_prefetch_", 10);
    for (const Case &c : cases) {
        t_hashtab *x = hashtab_new(c.slots);
        hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
        for (size_t i = 0; i < keys.size(); ++i)
            hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i + 1));
        hashtab_readonly(x, c.readonly ? 1 : 0);
        void *values[32] = {};
        const int n = zov::prefetchReadOnlyTable(x, values, c.capacity);
        EXPECT_EQ(n, c.expected) << c.name;
        std::vector<t_atom_long> seen;
        for (int k = 0; k < n; ++k)
            seen.push_back(reinterpret_cast<t_atom_long>(values[k]));
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << c.name;
        for (t_atom_long v : seen)
            EXPECT_TRUE(v >= 1 && v <= 10) << c.name << " " << v;
        for (size_t i = 0; i < keys.size(); ++i)
            expectLookupsSee(x, keys[i], static_cast<t_atom_long>(i + 1), c.name);
        EXPECT_EQ(keysOf(x), slotOrder(keys, c.slots)) << c.name;
        object_free(x);
    }
}

/* The prefetch walk reads no more than 32 slot lists, in slot order, and hands back the value
   of the first entry of each (a list whose keys have all gone has none), no more than the
   caller has room for. A table with more lists than that shows where the walk stops. */
TEST_F(HashtabIndex, PrefetchHandsBackFirstValuesOfTheFirstSlotListsInOrder)
{
    constexpr long kSlots = 127;
    constexpr int kMostLists = 32;
    std::vector<t_symbol *> keys = manyKeys("hix_prefetch_order_", 100);
    t_hashtab *x = hashtab_new(kSlots);
    hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    for (size_t i = 0; i < keys.size(); ++i)
        hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i + 1));
    /* Every other key goes again: some lists keep one key or more, some none, and some slots
       never had a list. */
    for (size_t i = 0; i < keys.size(); i += 2)
        hashtab_delete(x, keys[i]);
    hashtab_readonly(x, 1);
    const auto slotOf = [&](size_t i) { return reinterpret_cast<t_ptr_uint>(keys[i]) % kSlots; };
    std::set<t_ptr_uint> listed;
    std::map<t_ptr_uint, t_atom_long> firstBySlot;
    for (size_t i = 0; i < keys.size(); ++i) {
        listed.insert(slotOf(i));
        if (i % 2)
            firstBySlot.emplace(slotOf(i), static_cast<t_atom_long>(i + 1));
    }
    ASSERT_GT(listed.size(), static_cast<size_t>(kMostLists));
    ASSERT_LT(listed.size(), static_cast<size_t>(kSlots));
    std::vector<t_atom_long> firsts;
    int lists = 0;
    for (t_ptr_uint slot : listed) {
        if (lists++ == kMostLists)
            break;
        if (auto found = firstBySlot.find(slot); found != firstBySlot.end())
            firsts.push_back(found->second);
    }
    ASSERT_LT(firsts.size(), static_cast<size_t>(kMostLists)); /* some lists are empty */
    for (int capacity : {32, static_cast<int>(firsts.size()) - 1, 5, 1}) {
        void *values[32] = {};
        const int n = zov::prefetchReadOnlyTable(x, values, capacity);
        std::vector<t_atom_long> seen;
        for (int k = 0; k < n; ++k)
            seen.push_back(reinterpret_cast<t_atom_long>(values[k]));
        const size_t wanted = std::min(firsts.size(), static_cast<size_t>(capacity));
        EXPECT_EQ(seen, std::vector<t_atom_long>(firsts.begin(), firsts.begin() + static_cast<long>(wanted)))
            << capacity;
    }
    object_free(x);
}

/* A read-only table's short slots are read without an index: every way of looking a key up
   finds its value and flags, in a slot holding it alone, among others, or nowhere, and a
   key missing from a used slot or an empty one is a miss. */
TEST_F(HashtabIndex, ReadOnlyShortSlotsAnswerEveryKindOfLookup)
{
    for (long slots : {1L, 59L}) {
        const std::string what = std::to_string(slots) + " slots";
        std::vector<t_symbol *> keys = manyKeys("hix_short_", 6);
        t_hashtab *x = hashtab_new(slots);
        hashtab_flags(x, OBJ_FLAG_SILENT);
        /* Read-only from the start: a locking table would index a slot of four keys. */
        hashtab_readonly(x, 1);
        for (size_t i = 0; i < keys.size(); ++i)
            hashtab_storeflags(x, keys[i], reinterpret_cast<t_object *>(100 + i),
                               static_cast<long>(OBJ_FLAG_DATA | (i % 2 ? OBJ_FLAG_REF : 0)));
        hashtab_delete(x, keys[2]);
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string which = what + ", key " + std::to_string(i);
            const bool held = i != 2;
            t_object *value = reinterpret_cast<t_object *>(1);
            long flags = -1;
            EXPECT_EQ(hashtab_lookup(x, keys[i], &value), held ? 0 : -1) << which;
            EXPECT_EQ(value, held ? reinterpret_cast<t_object *>(100 + i) : nullptr) << which;
            value = reinterpret_cast<t_object *>(1);
            EXPECT_EQ(hashtab_lookupflags(x, keys[i], &value, &flags), held ? 0 : -1) << which;
            if (held) {
                EXPECT_EQ(value, reinterpret_cast<t_object *>(100 + i)) << which;
                EXPECT_EQ(flags, static_cast<long>(OBJ_FLAG_DATA | (i % 2 ? OBJ_FLAG_REF : 0))) << which;
            }
            t_atom_long number = -1;
            EXPECT_EQ(hashtab_lookuplong(x, keys[i], &number), held ? 0 : -1) << which;
            if (held) {
                EXPECT_EQ(number, static_cast<t_atom_long>(100 + i)) << which;
            }
            t_hashtab_entry *entry = nullptr;
            EXPECT_EQ(hashtab_lookupentry(x, keys[i], &entry), held ? 0 : -1) << which;
            EXPECT_EQ(entry ? entry->key : nullptr, held ? keys[i] : nullptr) << which;
        }
        t_object *value = reinterpret_cast<t_object *>(1);
        EXPECT_EQ(hashtab_lookup(x, gensym("hix_short_never_stored"), &value), -1) << what;
        EXPECT_EQ(value, nullptr) << what;
        object_free(x);
    }
}

/* Replacing a value, by any store, and emptying an entry (hashtab_entry_null on an entry
   reached through the slot list by hand, never handed out) are what later lookups find. */
TEST_F(HashtabIndex, ReplacedAndEmptiedValuesAreWhatLookupsFind)
{
    for (long slots : {59L, 1L}) {
        const std::string what = std::to_string(slots) + " slots";
        std::vector<t_symbol *> keys = manyKeys("hix_replaced_", 40);
        t_hashtab *x = hashtab_new(slots);
        hashtab_flags(x, OBJ_FLAG_REF | OBJ_FLAG_SILENT);
        for (size_t i = 0; i < keys.size(); ++i)
            hashtab_storelong(x, keys[i], static_cast<t_atom_long>(i));
        expectLookupsSee(x, keys[3], 3, what);
        hashtab_storelong(x, keys[3], 30);
        expectLookupsSee(x, keys[3], 30, what);
        hashtab_store(x, keys[3], reinterpret_cast<t_object *>(31));
        expectLookupsSee(x, keys[3], 31, what);
        hashtab_store_safe(x, keys[3], reinterpret_cast<t_object *>(32));
        expectLookupsSee(x, keys[3], 32, what);
        hashtab_storeflags(x, keys[3], reinterpret_cast<t_object *>(33), OBJ_FLAG_DATA);
        expectLookupsSee(x, keys[3], 33, what);

        t_linklist *slot = x->slots[reinterpret_cast<t_ptr_uint>(keys[5]) % static_cast<t_ptr_uint>(slots)];
        t_hashtab_entry *entry = nullptr;
        ASSERT_GE(linklist_findfirst_hashkey(slot, reinterpret_cast<void **>(&entry), keys[5]), 0) << what;
        hashtab_entry_null(entry);
        expectLookupsSee(x, keys[5], 0, what);
        expectLookupsSee(x, keys[6], 6, what);
        object_free(x);
    }
}

/* Lookups take no lock, in long slots and short ones alike. Readers on several threads
   must still see only whole entries and values while one thread replaces, deletes, re-adds (reusing
   removed entries), grows and clears: a value always belongs to the key asked for and agrees
   with the flags stored beside it, and a key that is never deleted is always found outside
   the clears. */
struct ChurnCase {
    const char *stem;
    long slots;
    int stableKeys;
    int churnKeys;
};

void readersSeeWholeEntries(const ChurnCase &c)
{
    constexpr t_atom_long kPerKey = 1000000; /* value = key number * kPerKey + generation */
    std::vector<t_symbol *> stable = manyKeys((std::string(c.stem) + "_stable_").c_str(), c.stableKeys);
    std::vector<t_symbol *> churn = manyKeys((std::string(c.stem) + "_churn_").c_str(), c.churnKeys);
    std::vector<t_symbol *> all = stable;
    all.insert(all.end(), churn.begin(), churn.end());
    t_hashtab *x = hashtab_new(c.slots);
    hashtab_flags(x, OBJ_FLAG_SILENT);
    auto put = [&](size_t n, t_atom_long generation) {
        const long parity = generation % 2 ? OBJ_FLAG_SILENT : 0;
        hashtab_storeflags(x, all[n], reinterpret_cast<t_object *>(static_cast<t_atom_long>(n) * kPerKey + generation),
                           OBJ_FLAG_DATA | parity);
    };
    for (size_t n = 0; n < stable.size(); ++n)
        put(n, 0);

    std::atomic<bool> done{false};
    std::atomic<long> clears{0}; /* odd while the stable keys may be missing */
    std::atomic<long> wrong{0};
    std::atomic<long> missing{0};
    std::atomic<long> reads{0};
    auto reader = [&](unsigned seed) {
        std::mt19937 random(seed);
        while (!done.load()) {
            const size_t n = random() % all.size();
            /* Half the reads take the value alone, which the index keeps beside the key. */
            const bool withFlags = random() % 2 == 0;
            const long before = clears.load();
            t_object *value = nullptr;
            long flags = OBJ_FLAG_DATA;
            const t_zov_err err = withFlags ? hashtab_lookupflags(x, all[n], &value, &flags)
                                            : hashtab_lookup(x, all[n], &value);
            const long after = clears.load();
            reads.fetch_add(1, std::memory_order_relaxed);
            if (err != 0) {
                if (n < stable.size() && before == after && before % 2 == 0)
                    missing.fetch_add(1);
                continue;
            }
            const auto number = reinterpret_cast<t_atom_long>(value);
            const long parity = withFlags && (number % kPerKey) % 2 ? OBJ_FLAG_SILENT : 0;
            if (number / kPerKey != static_cast<t_atom_long>(n) || flags != (OBJ_FLAG_DATA | parity))
                wrong.fetch_add(1);
        }
    };
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < 4; ++t)
        readers.emplace_back(reader, 1610 + t);

    /* At least 60 rounds, and on until the readers have read enough to overlap them. */
    for (t_atom_long round = 1; round <= 60 || (reads.load() < 400000 && round < 100000); ++round) {
        for (size_t n = 0; n < all.size(); ++n)
            put(n, round);
        for (size_t n = stable.size(); n < all.size(); n += 2)
            hashtab_delete(x, all[n]);
        if (round % 10 == 0) {
            clears.fetch_add(1);
            hashtab_clear(x);
            for (size_t n = 0; n < stable.size(); ++n)
                put(n, round);
            clears.fetch_add(1);
        }
    }
    done.store(true);
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << c.stem;
    EXPECT_EQ(missing.load(), 0) << c.stem;
    object_free(x);
}

TEST_F(HashtabIndex, ReadersSeeWholeEntriesWhileOneThreadChangesTheTable)
{
    const ChurnCase cases[] = {
        {"hix_long", 3, 200, 400},  /* hundreds of keys a slot */
        {"hix_short", 59, 12, 24},  /* a dictionary's size: slots of one to three keys */
        {"hix_shared", 1, 3, 4},    /* a few keys sharing one short slot */
    };
    for (const ChurnCase &c : cases)
        readersSeeWholeEntries(c);
}

/* Where the reader thread of the test below stops, and what the two sides tell each other. */
struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id reader;
    const t_hashtab_entry *entry = nullptr;
    bool readerStopped = false;
    bool readerGoes = false;
    bool writerWaits = false;
    bool writerDone = false;

    /* A hang guard only: every wait here ends within microseconds when the code is right. */
    template <typename Ready>
    bool waitFor(Ready ready)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, std::chrono::seconds(60), ready);
    }
    void set(bool Meeting::*flag)
    {
        std::lock_guard<std::mutex> held(lock);
        this->*flag = true;
        changed.notify_all();
    }
};

Meeting *g_meeting = nullptr;

void stopReaderAtEntry(const t_hashtab_entry *entry)
{
    Meeting &m = *g_meeting;
    {
        std::lock_guard<std::mutex> held(m.lock);
        if (std::this_thread::get_id() != m.reader || entry != m.entry)
            return;
    }
    m.set(&Meeting::readerStopped);
    m.waitFor([&] { return m.readerGoes; });
}

void noteWriterWaiting(const t_hashtab_entry *entry)
{
    if (entry == g_meeting->entry)
        g_meeting->set(&Meeting::writerWaits);
}

/* An entry whose flags keep it when it leaves the table is its holder's from then on, and the
   holder may free it at once. A reader that found it without the lock just before holds its
   address: it is stopped there while another thread takes the key out of the table and frees
   the entry, then let go. It must not read the freed entry (the address sanitizer reports it
   if it does); it answers that the key is gone. */
TEST_F(HashtabIndex, AnEntryItsHolderFreesIsNotReadByALookupThatFoundItJustBefore)
{
    using Remove = void (*)(t_hashtab *x, t_symbol *k);
    struct Way {
        const char *name;
        Remove remove;
    };
    const Way ways[] = {
        {"delete", [](t_hashtab *x, t_symbol *k) { hashtab_delete(x, k); }},
        {"chuckkey", [](t_hashtab *x, t_symbol *k) { hashtab_chuckkey(x, k); }},
        {"clear", [](t_hashtab *x, t_symbol *) { hashtab_clear(x); }},
    };
    static const zov::SlotIndexPauses pauses = {stopReaderAtEntry, noteWriterWaiting};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        t_hashtab *x = hashtab_new(0);
        hashtab_flags(x, OBJ_FLAG_SILENT);
        t_symbol *k = gensym("hix_kept_by_holder");
        ASSERT_EQ(hashtab_storeflags(x, k, reinterpret_cast<t_object *>(42), OBJ_FLAG_DATA), 0);
        t_hashtab_entry *entry = nullptr;
        ASSERT_EQ(hashtab_lookupentry(x, k, &entry), 0);
        ASSERT_EQ(hashtab_keyflags(x, k, OBJ_FLAG_DATA), 0);

        Meeting meeting;
        meeting.entry = entry;
        g_meeting = &meeting;
        zov::g_slotIndexPauses.store(&pauses);
        t_zov_err found = 0;
        t_object *value = nullptr;
        std::thread reader([&] {
            {
                std::lock_guard<std::mutex> held(meeting.lock);
                meeting.reader = std::this_thread::get_id();
            }
            found = hashtab_lookup(x, k, &value);
        });
        ASSERT_TRUE(meeting.waitFor([&] { return meeting.readerStopped; }));
        std::thread writer([&] {
            way.remove(x, k);
            object_free(entry);
            meeting.set(&Meeting::writerDone);
        });
        EXPECT_TRUE(meeting.waitFor([&] { return meeting.writerDone || meeting.writerWaits; }));
        meeting.set(&Meeting::readerGoes);
        reader.join();
        writer.join();
        zov::g_slotIndexPauses.store(nullptr);
        g_meeting = nullptr;

        EXPECT_EQ(found, -1);
        EXPECT_EQ(value, nullptr);
        object_free(x);
    }
}

/* Eight threads look keys up, by value, with flags and by entry, while another stores each key,
   hands its entry to itself (hashtab_keyflags), takes the key out and frees the entry at once.
   A reader must never read an entry after it is freed (the sanitizers report it) and finds
   each key's own value or nothing. */
TEST_F(HashtabIndex, EightReadersBesideAWriterThatStoresRemovesAndFreesEntries)
{
    std::vector<t_symbol *> keys = manyKeys("hix_freed_", 24);
    t_hashtab *x = hashtab_new(3); /* eight keys a slot, each slot indexed */
    hashtab_flags(x, OBJ_FLAG_SILENT);
    auto valueOf = [&](size_t n) { return reinterpret_cast<t_object *>(static_cast<t_atom_long>(n + 1) * 16); };
    for (size_t n = 0; n < keys.size(); n += 2)
        hashtab_storeflags(x, keys[n], valueOf(n), OBJ_FLAG_DATA);

    std::atomic<long> wrong{0};
    auto readOnce = [&](std::mt19937 &random) {
        size_t n = random() % keys.size();
        t_object *value = nullptr;
        long flags = OBJ_FLAG_DATA;
        t_hashtab_entry *entry = nullptr;
        t_zov_err err;
        switch (random() % 3) {
        case 0:
            err = hashtab_lookup(x, keys[n], &value);
            break;
        case 1:
            err = hashtab_lookupflags(x, keys[n], &value, &flags);
            break;
        default:
            /* The stable keys only: an entry handed out of a churning key may be freed as soon
               as it is handed back. */
            n -= n % 2;
            err = hashtab_lookupentry(x, keys[n], &entry);
            value = err == 0 ? entry->value : nullptr;
            break;
        }
        if (err == 0 && (value != valueOf(n) || flags != OBJ_FLAG_DATA))
            wrong.fetch_add(1);
    };
    long unheld = 0;
    zovtest::readersBesideWriter(8, 2024, readOnce, [&] {
        for (int round = 0; round < 3000; ++round) {
            for (size_t n = 1; n < keys.size(); n += 2) {
                hashtab_storeflags(x, keys[n], valueOf(n), OBJ_FLAG_DATA);
                t_hashtab_entry *entry = nullptr;
                if (hashtab_lookupentry(x, keys[n], &entry) != 0 ||
                    hashtab_keyflags(x, keys[n], OBJ_FLAG_DATA) != 0) {
                    ++unheld;
                    continue;
                }
                if ((round + n / 2) % 2)
                    hashtab_chuckkey(x, keys[n]);
                else
                    hashtab_delete(x, keys[n]);
                object_free(entry);
            }
        }
    });
    EXPECT_EQ(unheld, 0);
    EXPECT_EQ(wrong.load(), 0);
    object_free(x);
}

TEST_F(HashtabIndex, PrintStillCountsTheSlotLists)
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    std::vector<t_symbol *> keys = manyKeys("hix_print_", 40);
    t_hashtab *x = hashtab_new(1);
    hashtab_flags(x, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    for (t_symbol *k : keys)
        hashtab_storelong(x, k, 0);
    zovtest::consoleTexts();
    hashtab_print(x);
    std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "slot[0] contains 40 entries");
    EXPECT_EQ(lines[2], "using 1 out of 1 slots");
    object_free(x);
}

} // namespace
