/*
 * Checks the kernel's hash table against exact results: return codes, key counts, which values get
 * freed and which notifications go out. The tests store small Value objects whose free method logs
 * their id in g_freed, while recordNote, installed as the table's notify hook, logs messages in
 * g_notes. The fixture empties both logs and installs the hook before a test, then removes it
 * afterwards, so a test reads only what its own tables caused. Both logs share g_lock because some
 * tests store and delete from several threads. A value the table did not take, or gave back, is
 * freed by the test itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

/* A value object that records its freeing and the messages it receives. */
struct Value {
    // Must stay the first member: asObject and the class's methods treat the address of a Value
    // and that of its t_object as one and the same.
    t_object ob;
    int id;
    // Sum of the amounts received through "bump"; it stays 0 when no message arrives, which is how
    // a test sees that a value was skipped.
    long hits;
};

std::mutex g_lock; /* guards g_freed and g_notes */
std::vector<int> g_freed;

// Compares member by member: sender and data by address, the message by its text. Whole vectors of
// notes can therefore be compared with ==, order included.
struct Note {
    void *sender;
    std::string message;
    void *data;
    bool operator==(const Note &) const = default;
};
std::vector<Note> g_notes;

// Runs as the class's free method. It logs the id and not the pointer, since the object is gone by
// the time a test reads the log. It takes g_lock, so no code may free a Value while holding that
// mutex.
void valueFree(Value *x)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_freed.push_back(x->id);
}

// The amount is an integer carried in the pointer argument, not an address: sending
// reinterpret_cast<void *>(3) adds 3 to hits.
void *valueBump(Value *x, void *amount)
{
    x->hits += reinterpret_cast<intptr_t>(amount);
    return nullptr;
}

// Registers the class on the first call and hands back the same pointer afterwards. Initialisation
// of a function's static runs once even when threads race, so newValue may be called from worker
// threads.
t_class *valueClass()
{
    static t_class *c = [] {
        t_class *made = class_new("hashtab_test_value", nullptr, zov::asMethod(valueFree), sizeof(Value), nullptr, 0);
        class_addmethod(made, zov::asMethod(valueBump), "bump", ATOM_NOTCALLABLE, 0);
        return made;
    }();
    return c;
}

// The caller owns the result until a table takes it with flags that let the table free it. Tests
// pick ids that are distinct within a check, so that g_freed tells exactly which object went.
Value *newValue(int id)
{
    auto *x = static_cast<Value *>(object_alloc(valueClass()));
    x->id = id;
    x->hits = 0;
    return x;
}

t_object *asObject(Value *v) { return reinterpret_cast<t_object *>(v); }

// Returns a copy made under the lock, so callers can sort and compare it without holding g_lock.
std::vector<int> freedIds()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_freed;
}

// Copies the message's text into the note, which lets expected notes be written with plain string
// literals. The data pointer is kept as it is: the key's symbol for entry messages, null for
// "hashtab_free".
t_zov_err recordNote(void *sender, t_symbol *message, void *data)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_notes.push_back({sender, message->s_name, data});
    return 0;
}

std::vector<Note> notes()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notes;
}

// gensym gives the same symbol for the same text, so repeated calls such as key("a") yield equal
// pointers and can stand in expected notes. The prefix keeps these keys apart from other symbols
// of the program.
t_symbol *key(const std::string &name) { return gensym(("hashtab_test_" + name).c_str()); }

class Hashtab : public ::testing::Test {
protected:
    // The order matters: the object system has to run before a class can be registered, and the
    // logs are emptied before the hook goes in, so a test starts with no notes and no freed ids.
    void SetUp() override
    {
        zov::start_object_system();
        // Made before notes are taken: building a class stores into its own tables.
        valueClass();
        std::lock_guard<std::mutex> guard(g_lock);
        g_freed.clear();
        g_notes.clear();
        zov::setHashtabNotify(recordNote);
    }
    // Removes the hook so that tables used after the test no longer write into g_notes.
    void TearDown() override { zov::setHashtabNotify(nullptr); }
};

/* A store of absent keys only: each free key is stored with its flags and announced as
   hashtab_store would, in the same key order; a key already there keeps its entry and value,
   which come back, and nothing is announced or freed. In walked slots and in indexed ones. */
TEST_F(Hashtab, StoreIfAbsentStoresFreeKeysAndLeavesHeldOnes)
{
    struct Case {
        const char *stem;
        long slots;
        int keys;
    };
    // With 10007 slots for 8 keys the entries are spread thinly; with a single slot all 40 keys
    // land in the same list, which grows long enough to be indexed.
    const Case cases[] = {{"absent_wide_", 10007, 8}, {"absent_long_", 1, 40}};
    for (const Case &c : cases) {
        t_hashtab *x = hashtab_new(c.slots);
        t_hashtab *plain = hashtab_new(c.slots);
        // The plain table is the model for key order: same slot count, same keys, same storing
        // order. OBJ_FLAG_REF keeps it from freeing values that x also holds, and OBJ_FLAG_SILENT
        // keeps its stores out of the expected notes.
        hashtab_flags(plain, OBJ_FLAG_REF | OBJ_FLAG_SILENT);
        std::vector<t_symbol *> keys;
        std::vector<Value *> values;
        for (int i = 0; i < c.keys; ++i) {
            keys.push_back(key(c.stem + std::to_string(i)));
            values.push_back(newValue(i));
        }
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_notes.clear();
        }
        for (int i = 0; i < c.keys; ++i) {
            // Starts out non-null so that the check for nullptr below proves the call resets it
            // when the key was free.
            t_object *held = asObject(values[0]);
            // Odd keys are references: the table never frees their values.
            const long flags = i % 2 ? OBJ_FLAG_REF : 0;
            ASSERT_EQ(zov::storeIfAbsent(x, keys[i], asObject(values[i]), flags, &held), 0) << c.stem << i;
            EXPECT_EQ(held, nullptr) << c.stem << i;
            hashtab_store(plain, keys[i], asObject(values[i]));
        }
        // One note per key in storing order, with x as the sender. The same list is compared again
        // after the refused stores, which shows that they announced nothing.
        std::vector<Note> expected;
        for (t_symbol *k : keys)
            expected.push_back({x, "hashtab_entry_new", k});
        EXPECT_EQ(notes(), expected) << c.stem;

        // Offered for every key that is already held, with flags 0. Had an entry been overwritten,
        // its value would change, and an odd key would also lose its OBJ_FLAG_REF.
        Value *other = newValue(1000);
        for (int i = 0; i < c.keys; ++i) {
            t_object *held = nullptr;
            EXPECT_EQ(zov::storeIfAbsent(x, keys[i], asObject(other), 0, &held), 1) << c.stem << i;
            EXPECT_EQ(held, asObject(values[i])) << c.stem << i;
            t_object *found = nullptr;
            long flags = -1;
            ASSERT_EQ(hashtab_lookupflags(x, keys[i], &found, &flags), 0) << c.stem << i;
            EXPECT_EQ(found, asObject(values[i])) << c.stem << i;
            EXPECT_EQ(flags, i % 2 ? OBJ_FLAG_REF : 0) << c.stem << i;
        }
        EXPECT_EQ(notes(), expected) << c.stem;
        EXPECT_TRUE(freedIds().empty()) << c.stem;

        long count = 0, plainCount = 0;
        t_symbol **order = nullptr, **plainOrder = nullptr;
        // A count of 0 with a null array asks the table to allocate the array, so both arrays have
        // to be released with sysmem_freeptr.
        hashtab_getkeys(x, &count, &order);
        hashtab_getkeys(plain, &plainCount, &plainOrder);
        EXPECT_EQ(std::vector<t_symbol *>(order, order + count), std::vector<t_symbol *>(plainOrder, plainOrder + plainCount))
            << c.stem;
        sysmem_freeptr(order);
        sysmem_freeptr(plainOrder);

        // The model goes first, while the values it points to are still alive; as a table of
        // references it frees none of them. Freeing x then releases the values stored with flags
        // 0.
        object_free(plain);
        object_free(x);
        // Only even indices were stored as owned: for 8 keys the table frees 0, 2, 4 and 6. The
        // freed ids are sorted before comparing because they come in the table's order, not in id
        // order.
        std::vector<int> owned;
        for (int i = 0; i < c.keys; i += 2)
            owned.push_back(i);
        std::vector<int> freed = freedIds();
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(freed, owned) << c.stem;
        for (int i = 1; i < c.keys; i += 2)
            object_free(values[i]);
        object_free(other);
        // Taken only after the object_free calls above, because valueFree locks the same
        // non-recursive mutex and would deadlock. Emptying the log gives the next case a fresh
        // start.
        std::lock_guard<std::mutex> guard(g_lock);
        g_freed.clear();
    }
}

TEST_F(Hashtab, SlotCountIsOddAndDefaultsTo59)
{
    // Pairs of requested and resulting slot counts: zero and negative requests give 59, an even 10
    // is raised to 11, and odd requests are kept.
    const std::pair<long, t_atom_long> cases[] = {{0, 59}, {-3, 59}, {10, 11}, {1, 1}, {59, 59}, {3499, 3499}};
    for (auto [asked, slots] : cases) {
        t_hashtab *x = hashtab_new(asked);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->slotcount, slots) << "asked " << asked;
        object_free(x);
    }
}

TEST_F(Hashtab, NullTableAnswersFailure)
{
    Value *v = newValue(1);
    t_object *value = asObject(v);
    EXPECT_EQ(hashtab_store(nullptr, key("a"), value), -1);
    // The lookup fails and also overwrites the output: value pointed to v before the call and is
    // null after it.
    EXPECT_EQ(hashtab_lookup(nullptr, key("a"), &value), -1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(hashtab_delete(nullptr, key("a")), -1);
    EXPECT_EQ(hashtab_getsize(nullptr), 0);
    EXPECT_EQ(hashtab_getflags(nullptr), 0);
    EXPECT_EQ(hashtab_clear(nullptr), -1);
    // The store into a null table failed, so v was not taken over and is still the test's to free.
    object_free(v);
}

TEST_F(Hashtab, StoringTwiceFreesTheFirstObjectAndNotifiesTwice)
{
    t_hashtab *x = hashtab_new(0);
    Value *first = newValue(1);
    Value *second = newValue(2);
    EXPECT_EQ(hashtab_store(x, key("a"), asObject(first)), 0);
    EXPECT_EQ(hashtab_store(x, key("a"), asObject(second)), 0);
    EXPECT_EQ(hashtab_getsize(x), 1);
    EXPECT_EQ(freedIds(), (std::vector<int>{1}));
    t_object *found = nullptr;
    EXPECT_EQ(hashtab_lookup(x, key("a"), &found), 0);
    EXPECT_EQ(found, asObject(second));
    // A replacement is announced as a second "hashtab_entry_new" for the same key; there is no
    // "hashtab_entry_free" for the value that was displaced.
    const std::vector<Note> expected = {{x, "hashtab_entry_new", key("a")}, {x, "hashtab_entry_new", key("a")}};
    EXPECT_EQ(notes(), expected);
    object_free(x);
    EXPECT_EQ(freedIds(), (std::vector<int>{1, 2}));
}

TEST_F(Hashtab, StoringTheSameObjectAgainKeepsIt)
{
    t_hashtab *x = hashtab_new(0);
    Value *v = newValue(1);
    hashtab_store(x, key("a"), asObject(v));
    // Replacing frees the old value, but here old and new are the same object. If it were freed,
    // the table would be left with a dangling pointer and would free it again when it goes.
    hashtab_store(x, key("a"), asObject(v));
    EXPECT_TRUE(freedIds().empty());
    object_free(x);
    EXPECT_EQ(freedIds(), (std::vector<int>{1}));
}

TEST_F(Hashtab, NumbersAndSymbolsAreNeverFreed)
{
    t_hashtab *x = hashtab_new(0);
    EXPECT_EQ(hashtab_storelong(x, key("n"), 42), 0);
    // Numbers sit in the place of an object pointer, so replacing 42 must not free it as if 42
    // were an address. OBJ_FLAG_DATA, checked further down, marks the entry as such.
    EXPECT_EQ(hashtab_storelong(x, key("n"), -7), 0);
    EXPECT_EQ(hashtab_storesym(x, key("s"), key("text")), 0);
    t_atom_long n = 0;
    EXPECT_EQ(hashtab_lookuplong(x, key("n"), &n), 0);
    EXPECT_EQ(n, -7);
    t_symbol *s = nullptr;
    EXPECT_EQ(hashtab_lookupsym(x, key("s"), &s), 0);
    EXPECT_EQ(s, key("text"));
    // A failed lookup does not leave the earlier -7 behind: it resets the output to 0.
    EXPECT_EQ(hashtab_lookuplong(x, key("missing"), &n), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(hashtab_getkeyflags(x, key("n")), OBJ_FLAG_DATA);
    hashtab_clear(x);
    object_free(x);
}

TEST_F(Hashtab, OwnershipFlagsDecideWhatDeleteFrees)
{
    struct Case {
        const char *name;
        t_atom_long tableflags;
        long entryflags;
        bool freed;
    };
    // A table-wide flag or an entry's own flag is enough by itself to keep the value alive. Only
    // the first case, with neither set, lets the delete free it.
    const Case cases[] = {
        {"object", 0, 0, true},
        {"table of references", OBJ_FLAG_REF, 0, false},
        {"table of data", OBJ_FLAG_DATA, 0, false},
        {"reference entry", 0, OBJ_FLAG_REF, false},
        {"data entry", 0, OBJ_FLAG_DATA, false},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_freed.clear();
        }
        t_hashtab *x = hashtab_new(0);
        hashtab_flags(x, c.tableflags);
        Value *v = newValue(1);
        hashtab_storeflags(x, key("a"), asObject(v), c.entryflags);
        EXPECT_EQ(hashtab_delete(x, key("a")), 0) << c.name;
        EXPECT_EQ(hashtab_getsize(x), 0) << c.name;
        EXPECT_EQ(freedIds().size(), c.freed ? 1u : 0u) << c.name;
        // When the table freed v, a second free here would hit a dead object; when a flag
        // protected it, the test still owns it.
        if (!c.freed)
            object_free(v);
        object_free(x);
    }
}

TEST_F(Hashtab, MemoryBlockValuesAreFreedOnReplaceDeleteAndClear)
{
    /* Under the address sanitizer a block left behind is reported as a leak. */
    t_hashtab *x = hashtab_new(0);
    hashtab_storeflags(x, key("a"), reinterpret_cast<t_object *>(sysmem_newptr(16)), OBJ_FLAG_MEMORY);
    // Replaces the block stored just above, which is the replacement path. Further down, "b" goes
    // through delete, and the clear releases this second "a" block together with "c".
    hashtab_storeflags(x, key("a"), reinterpret_cast<t_object *>(sysmem_newptr(16)), OBJ_FLAG_MEMORY);
    hashtab_storeflags(x, key("b"), reinterpret_cast<t_object *>(sysmem_newptr(16)), OBJ_FLAG_MEMORY);
    hashtab_storeflags(x, key("c"), reinterpret_cast<t_object *>(sysmem_newptr(16)), OBJ_FLAG_MEMORY);
    EXPECT_EQ(hashtab_delete(x, key("b")), 0);
    hashtab_clear(x);
    EXPECT_EQ(hashtab_getsize(x), 0);
    // Now the table itself carries the flag: "d" is stored without entry flags, and its block has
    // to be released when the table is freed.
    hashtab_flags(x, OBJ_FLAG_MEMORY);
    hashtab_store(x, key("d"), reinterpret_cast<t_object *>(sysmem_newptr(16)));
    object_free(x);
}

TEST_F(Hashtab, ChuckKeyNotifiesAndNeverFreesTheValue)
{
    t_hashtab *x = hashtab_new(0);
    Value *v = newValue(1);
    hashtab_store(x, key("a"), asObject(v));
    EXPECT_EQ(hashtab_chuckkey(x, key("a")), 0);
    EXPECT_TRUE(freedIds().empty());
    EXPECT_EQ(hashtab_getsize(x), 0);
    // One note for the store and one for the removal. The second reads "hashtab_entry_free" even
    // though the value itself lives on and goes back to the test.
    ASSERT_EQ(notes().size(), 2u);
    EXPECT_EQ(notes()[1], (Note{x, "hashtab_entry_free", key("a")}));
    EXPECT_EQ(hashtab_chuckkey(x, key("a")), -1);
    object_free(x);
    object_free(v);
}

TEST_F(Hashtab, DeletingAMissingKeyFailsSilently)
{
    t_hashtab *x = hashtab_new(0);
    EXPECT_EQ(hashtab_delete(x, key("missing")), -1);
    EXPECT_TRUE(notes().empty());
    object_free(x);
}

TEST_F(Hashtab, SilentTableSendsNoNotificationAtAll)
{
    t_hashtab *x = hashtab_new(0);
    hashtab_flags(x, OBJ_FLAG_SILENT);
    hashtab_storelong(x, key("a"), 1);
    hashtab_storelong(x, key("a"), 2);
    hashtab_delete(x, key("a"));
    hashtab_storelong(x, key("b"), 1);
    hashtab_chuckkey(x, key("b"));
    hashtab_clear(x);
    // Chucking disposes of the table too, so no object_free follows. By now the table has gone
    // through store, replace, delete, chuckkey, clear and its own end without a note.
    hashtab_chuck(x);
    EXPECT_TRUE(notes().empty());
}

TEST_F(Hashtab, SilentEntrySuppressesOnlyItsOwnKey)
{
    t_hashtab *x = hashtab_new(0);
    // The silent flag belongs to this entry alone: neither its store nor its delete is announced,
    // while "loud" is announced for both. The table's own "hashtab_free" at the end is still sent.
    hashtab_storeflags(x, key("quiet"), nullptr, OBJ_FLAG_DATA | OBJ_FLAG_SILENT);
    hashtab_storelong(x, key("loud"), 1);
    hashtab_delete(x, key("quiet"));
    hashtab_delete(x, key("loud"));
    const std::vector<Note> expected = {{x, "hashtab_entry_new", key("loud")}, {x, "hashtab_entry_free", key("loud")}};
    EXPECT_EQ(notes(), expected);
    object_free(x);
    EXPECT_EQ(notes().back(), (Note{x, "hashtab_free", nullptr}));
}

TEST_F(Hashtab, ClearAndChuckNotifyTheTableIsFreed)
{
    t_hashtab *x = hashtab_new(0);
    Value *kept = newValue(1);
    hashtab_store(x, key("a"), asObject(newValue(2)));
    // The answer is -1 even though the value was freed, so callers can't read success from the
    // result.
    EXPECT_EQ(hashtab_clear(x), -1);
    EXPECT_EQ(freedIds(), (std::vector<int>{2}));
    EXPECT_EQ(notes().back(), (Note{x, "hashtab_free", nullptr}));
    hashtab_store(x, key("a"), asObject(kept));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_notes.clear();
    }
    EXPECT_EQ(hashtab_chuck(x), -1);
    EXPECT_EQ(freedIds(), (std::vector<int>{2}));
    // A chuck sends "hashtab_free" twice, and the kept value is absent from the freed ids. The
    // notes were emptied beforehand, so the one from the earlier clear is not counted here.
    const std::vector<Note> expected = {{x, "hashtab_free", nullptr}, {x, "hashtab_free", nullptr}};
    EXPECT_EQ(notes(), expected);
    object_free(kept);
}

TEST_F(Hashtab, GetKeysAllocatesOrFillsTheCallersArray)
{
    t_hashtab *x = hashtab_new(0);
    // Both in-out arguments start with values that an empty table has to overwrite: the count goes
    // from 5 to 0 and the array pointer from given to null.
    long count = 5;
    t_symbol *given[2] = {};
    t_symbol **keys = given;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keys, nullptr);

    for (const char *name : {"a", "b", "c"})
        hashtab_storelong(x, key(name), 1);
    count = 0;
    keys = nullptr;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    ASSERT_EQ(count, 3);
    // Sorted by address on both sides, because the order in which keys come back depends on where
    // their symbols fall among the slots.
    std::vector<t_symbol *> all(keys, keys + count);
    std::sort(all.begin(), all.end());
    std::vector<t_symbol *> expected = {key("a"), key("b"), key("c")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    sysmem_freeptr(keys);

    // With an array supplied, count is its capacity on entry: of three keys only two are written,
    // and the pointer stays the caller's own, so there is nothing to free.
    count = 2;
    keys = given;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(keys, given);
    object_free(x);
}

/* Walk functions get (entry or value, arg); arg carries a counter or the table. */
void *deleteGivenEntry(void *entry, ...)
{
    // The walk passes its argument through a variadic call, so it has to be read back as void *,
    // and only then cast to its real type.
    va_list args;
    va_start(args, entry);
    auto *x = static_cast<t_hashtab *>(va_arg(args, void *));
    va_end(args);
    // May destroy the entry, so nothing after this line may use it.
    hashtab_delete(x, static_cast<t_hashtab_entry *>(entry)->key);
    return nullptr;
}

TEST_F(Hashtab, FunAllMayDeleteTheEntryItIsGiven)
{
    // A single slot puts all five entries in one list, so each delete changes the very list that
    // is being walked.
    t_hashtab *x = hashtab_new(1);
    for (int i = 0; i < 5; ++i)
        hashtab_store(x, key(std::to_string(i)), asObject(newValue(i)));
    EXPECT_EQ(hashtab_funall(x, deleteGivenEntry, x), 0);
    EXPECT_EQ(hashtab_getsize(x), 0);
    EXPECT_EQ(freedIds().size(), 5u);
    object_free(x);
}

// An ordering test, not a three-way compare: it gives 1 when a's text sorts before b's or equals
// it, otherwise 0. For keys ending in "a" and "b" it gives 1, and 0 with the two swapped.
long byKeyText(void *a, void *b)
{
    return std::string(static_cast<t_hashtab_entry *>(a)->key->s_name) <=
           std::string(static_cast<t_hashtab_entry *>(b)->key->s_name);
}

// Carries what the callback needs through the walk's single argument: the table to delete from,
// and the names visited so far.
struct SortedVisit {
    t_hashtab *table;
    std::vector<std::string> seen;
};

void *recordAndDeleteNext(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *visit = static_cast<SortedVisit *>(va_arg(args, void *));
    va_end(args);
    std::string name = static_cast<t_hashtab_entry *>(entry)->key->s_name;
    visit->seen.push_back(name);
    // Removes an entry that comes later in the sorted order than the current one, so the walk has
    // to notice that "c" has gone before reaching it.
    if (name == "hashtab_test_b")
        hashtab_delete(visit->table, key("c"));
    return nullptr;
}

TEST_F(Hashtab, SortedWalkFollowsTheComparisonAndSkipsDeletedEntries)
{
    t_hashtab *x = hashtab_new(0);
    // Stored out of order on purpose of the check; each value's id is the character code of its
    // key's letter, which is why the freed id is compared with 'c'.
    for (const char *name : {"d", "b", "a", "c"})
        hashtab_store(x, key(name), asObject(newValue(name[0])));
    SortedVisit visit{x, {}};
    EXPECT_EQ(hashtab_funall_sorted(x, recordAndDeleteNext, &visit, byKeyText), 0);
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"hashtab_test_a", "hashtab_test_b", "hashtab_test_d"}));
    EXPECT_EQ(freedIds(), (std::vector<int>{'c'}));
    object_free(x);
}

// Gets the stored value, not the table entry that walk functions such as deleteGivenEntry get. The
// id travels as an integer inside the pointer.
long hasId(void *value, void *id) { return static_cast<Value *>(value)->id == reinterpret_cast<intptr_t>(id); }

TEST_F(Hashtab, FindFirstHandsTheValueToTheTest)
{
    t_hashtab *x = hashtab_new(0);
    Value *two = newValue(2);
    hashtab_store(x, key("a"), asObject(newValue(1)));
    hashtab_store(x, key("b"), asObject(two));
    void *found = nullptr;
    EXPECT_EQ(hashtab_findfirst(x, &found, hasId, reinterpret_cast<void *>(2)), 0);
    EXPECT_EQ(found, two);
    // A search without a match also clears the output, which still held the object from the search
    // before.
    EXPECT_EQ(hashtab_findfirst(x, &found, hasId, reinterpret_cast<void *>(9)), -1);
    EXPECT_EQ(found, nullptr);
    object_free(x);
}

TEST_F(Hashtab, MethodAllForwardsOnlyToObjectValues)
{
    t_hashtab *x = hashtab_new(0);
    Value *owned = newValue(1);
    Value *asData = newValue(2);
    hashtab_store(x, key("owned"), asObject(owned));
    // A real object that understands "bump", but flagged as data: the flag, not the object's
    // nature, decides that the message passes it by. The plain number 5 must be skipped too, since
    // it is no address.
    hashtab_storeflags(x, key("data"), asObject(asData), OBJ_FLAG_DATA);
    hashtab_storelong(x, key("number"), 5);
    EXPECT_EQ(hashtab_methodall(x, gensym("bump"), reinterpret_cast<void *>(3)), 0);
    EXPECT_EQ(owned->hits, 3);
    EXPECT_EQ(asData->hits, 0);
    object_free(x);
    // Stored as data, so freeing the table left it alone.
    object_free(asData);
}

// Collects ids and reads each value as a Value. Being handed the number 12345 or the null value
// would make it read invalid memory, so the walk must filter those out first.
void *countValue(void *value, ...)
{
    va_list args;
    va_start(args, value);
    auto *ids = static_cast<std::vector<int> *>(va_arg(args, void *));
    va_end(args);
    ids->push_back(static_cast<Value *>(value)->id);
    return nullptr;
}

TEST_F(Hashtab, ObjFunAllVisitsObjectValuesOnly)
{
    t_hashtab *x = hashtab_new(0);
    hashtab_store(x, key("object"), asObject(newValue(4)));
    hashtab_storelong(x, key("number"), 12345);
    hashtab_store(x, key("empty"), nullptr);
    std::vector<int> ids;
    EXPECT_EQ(hashtab_objfunall(x, countValue, &ids), 0);
    EXPECT_EQ(ids, (std::vector<int>{4}));
    object_free(x);
}

TEST_F(Hashtab, ToLinklistCollectsValues)
{
    t_hashtab *x = hashtab_new(0);
    // An empty table gives back no list at all when none is passed in.
    EXPECT_EQ(hashtab_tolinklist(x, nullptr), nullptr);
    hashtab_storelong(x, key("a"), 7);
    t_linklist *values = hashtab_tolinklist(x, nullptr);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(linklist_getsize(values), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(linklist_getindex(values, 0)), 7);
    // Chuck drops the list without freeing its elements. That is essential here: 7 is not an
    // object, and the entries in the second list still belong to the table.
    linklist_chuck(values);
    t_linklist *entries = hashtab_entriestolinklist(x, nullptr);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(static_cast<t_hashtab_entry *>(linklist_getindex(entries, 0))->key, key("a"));
    linklist_chuck(entries);
    object_free(x);
}

// Repeats the table's own placement, the key's address modulo the slot count: an address of 120
// with 59 slots gives slot 2. The entry must currently be in x, and as no lock is taken, no other
// thread may be changing the table.
t_llelem *nodeOf(t_hashtab *x, t_hashtab_entry *entry)
{
    t_linklist *list = x->slots[reinterpret_cast<t_ptr_uint>(entry->key) % static_cast<t_ptr_uint>(x->slotcount)];
    return linklist_objptr2nodeptr_nolock(list, entry);
}

/* Flags that keep the value also become the entry's element flags in its slot list, so
   that leaving the list does not free the entry object either. */
TEST_F(Hashtab, KeyFlagsAreStoredPerEntryAndKeepingFlagsKeepTheEntry)
{
    t_hashtab *x = hashtab_new(0);
    Value *v = newValue(1);
    hashtab_store(x, key("a"), asObject(v));
    hashtab_store(x, key("b"), asObject(newValue(2)));
    EXPECT_EQ(hashtab_keyflags(x, key("a"), OBJ_FLAG_REF), 0);
    EXPECT_EQ(hashtab_keyflags(x, key("b"), OBJ_FLAG_SILENT), 0);
    EXPECT_EQ(hashtab_keyflags(x, key("missing"), OBJ_FLAG_REF), -1);
    EXPECT_EQ(hashtab_getkeyflags(x, key("a")), OBJ_FLAG_REF);
    t_object *value = nullptr;
    long flags = 0;
    EXPECT_EQ(hashtab_lookupflags(x, key("a"), &value, &flags), 0);
    EXPECT_EQ(flags, OBJ_FLAG_REF);

    t_hashtab_entry *kept = nullptr;
    t_hashtab_entry *plain = nullptr;
    ASSERT_EQ(hashtab_lookupentry(x, key("a"), &kept), 0);
    ASSERT_EQ(hashtab_lookupentry(x, key("b"), &plain), 0);
    // OBJ_FLAG_REF reaches the list node, while OBJ_FLAG_SILENT on "b" leaves its node at 0, since
    // silence has nothing to do with keeping a value.
    EXPECT_EQ(nodeOf(x, kept)->flags, OBJ_FLAG_REF);
    EXPECT_EQ(nodeOf(x, plain)->flags, 0);

    // The entry leaves the table but stays alive with its parent cleared, so the test now has to
    // free it, and separately the value it refers to.
    EXPECT_EQ(hashtab_delete(x, key("a")), 0);
    EXPECT_TRUE(zov::live_object_contains(kept));
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_TRUE(freedIds().empty());

    /* An entry still in the table when the table goes outlives it too, and forgets it. */
    hashtab_storelong(x, key("c"), 3);
    EXPECT_EQ(hashtab_keyflags(x, key("c"), OBJ_FLAG_DATA), 0);
    t_hashtab_entry *outliving = nullptr;
    ASSERT_EQ(hashtab_lookupentry(x, key("c"), &outliving), 0);
    object_free(x);
    EXPECT_EQ(freedIds(), std::vector<int>{2});
    EXPECT_TRUE(zov::live_object_contains(outliving));
    EXPECT_EQ(outliving->parent, nullptr);
    object_free(outliving);
    object_free(kept);
    object_free(v);
}

/* One slot holding many keys is searched through its index; values are still freed by
   the flags on replacement, deletion and clearing, and the slot works after a clear. */
TEST_F(Hashtab, LongSlotsFreeValuesOnReplaceDeleteAndClear)
{
    zov::setHashtabNotify(nullptr);
    // Every address modulo 1 is 0, so all forty keys share the one slot.
    t_hashtab *x = hashtab_new(1);
    constexpr int kKeys = 40;
    for (int i = 0; i < kKeys; ++i)
        hashtab_store(x, key("long" + std::to_string(i)), asObject(newValue(i)));
    hashtab_store(x, key("long0"), asObject(newValue(100)));
    EXPECT_EQ(freedIds(), std::vector<int>{0});
    EXPECT_EQ(hashtab_delete(x, key("long1")), 0);
    Value *chucked = nullptr;
    // Fetched before the chuckkey, since afterwards the table no longer leads to this value and
    // the test must free it.
    ASSERT_EQ(hashtab_lookup(x, key("long2"), reinterpret_cast<t_object **>(&chucked)), 0);
    EXPECT_EQ(hashtab_chuckkey(x, key("long2")), 0);
    EXPECT_EQ(freedIds(), (std::vector<int>{0, 1}));

    hashtab_clear(x);
    std::vector<int> freed = freedIds();
    std::sort(freed.begin(), freed.end());
    // The sorted result is 0, 1, then 3 to 39, then 100, which is 40 ids. Number 2 is missing
    // because it was chucked, and 100 replaced 0.
    std::vector<int> expected = {0, 1};
    for (int i = 3; i < kKeys; ++i)
        expected.push_back(i);
    expected.push_back(100);
    EXPECT_EQ(freed, expected);
    t_object *found = nullptr;
    EXPECT_EQ(hashtab_lookup(x, key("long5"), &found), -1);

    for (int i = 0; i < kKeys; ++i)
        hashtab_store(x, key("again" + std::to_string(i)), asObject(newValue(200 + i)));
    ASSERT_EQ(hashtab_lookup(x, key("again7"), &found), 0);
    EXPECT_EQ(reinterpret_cast<Value *>(found)->id, 207);
    EXPECT_EQ(hashtab_getsize(x), kKeys);
    object_free(x);
    // Forty ids from the first round plus the forty stored after the clear make 80. The chucked
    // value is freed only after this count.
    EXPECT_EQ(freedIds().size(), expected.size() + kKeys);
    object_free(asObject(chucked));
}

/* A read-only table walks its short slots instead of indexing them, and indexes a slot once
   it grows long: every key is found, replaced, deleted and freed alike on both sides of that
   change, and the table works as before once it takes locks again. */
TEST_F(Hashtab, ReadOnlyTablesFindEveryKeyWhetherOrNotASlotIsIndexed)
{
    zov::setHashtabNotify(nullptr);
    // One slot collects all forty keys and grows long, while 59 slots spread them out, so both
    // ways of searching are exercised.
    for (long slots : {1L, 59L}) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_freed.clear();
        }
        t_hashtab *x = hashtab_new(slots);
        hashtab_readonly(x, 1);
        constexpr int kKeys = 40;
        for (int i = 0; i < kKeys; ++i) {
            ASSERT_EQ(hashtab_store(x, key("ro" + std::to_string(i)), asObject(newValue(i))), 0);
            // After every store, every seventh key so far is looked up again: at i = 15 these are
            // 0, 7 and 14. Early keys are thus checked before and after the slot gains its index.
            for (int j = 0; j <= i; j += 7) {
                t_object *found = nullptr;
                ASSERT_EQ(hashtab_lookup(x, key("ro" + std::to_string(j)), &found), 0) << slots << " " << i;
                EXPECT_EQ(reinterpret_cast<Value *>(found)->id, j);
            }
        }
        EXPECT_EQ(hashtab_getsize(x), kKeys);
        hashtab_store(x, key("ro3"), asObject(newValue(103)));
        EXPECT_EQ(hashtab_delete(x, key("ro4")), 0);
        EXPECT_EQ(freedIds(), (std::vector<int>{3, 4})) << slots;
        t_hashtab_entry *entry = nullptr;
        ASSERT_EQ(hashtab_lookupentry(x, key("ro5"), &entry), 0);
        EXPECT_EQ(reinterpret_cast<Value *>(entry->value)->id, 5);

        hashtab_readonly(x, 0);
        hashtab_store(x, key("ro5"), asObject(newValue(105)));
        hashtab_store(x, key("late"), asObject(newValue(200)));
        t_object *found = nullptr;
        ASSERT_EQ(hashtab_lookup(x, key("ro3"), &found), 0);
        EXPECT_EQ(reinterpret_cast<Value *>(found)->id, 103);
        ASSERT_EQ(hashtab_lookup(x, key("ro5"), &found), 0);
        EXPECT_EQ(reinterpret_cast<Value *>(found)->id, 105);
        ASSERT_EQ(hashtab_lookup(x, key("late"), &found), 0);
        EXPECT_EQ(hashtab_lookup(x, key("ro4"), &found), -1);
        // Forty keys, less the deleted "ro4", plus "late", is forty again; the replacements of
        // "ro3" and "ro5" don't change the count.
        EXPECT_EQ(hashtab_getsize(x), kKeys);
        object_free(x);
        // All 43 values are gone: the first forty plus the three added later, 103, 105 and 200.
        EXPECT_EQ(freedIds().size(), static_cast<size_t>(kKeys + 3)) << slots;
    }
}

/* A table nobody else reaches may be taken apart without the release sequence of each of its
   records; what it frees, keeps and announces must be what object_free gives. */
TEST_F(Hashtab, FreeingAnUnreachableTableReleasesAsObjectFreeDoes)
{
    // Runs both ways of freeing on a spread-out table and on a single long slot, with the same
    // expectations for each pairing.
    for (auto [quick, slots] : {std::pair{false, 59L}, {true, 59L}, {false, 1L}, {true, 1L}}) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_freed.clear();
            g_notes.clear();
        }
        t_hashtab *x = hashtab_new(slots);
        for (int i = 0; i < 20; ++i)
            hashtab_store(x, key("u" + std::to_string(i)), asObject(newValue(i)));
        hashtab_store(x, key("block"), reinterpret_cast<t_object *>(sysmem_newptr(32)));
        hashtab_keyflags(x, key("block"), OBJ_FLAG_MEMORY);
        Value *referred = newValue(50);
        hashtab_store(x, key("referred"), asObject(referred));
        hashtab_keyflags(x, key("referred"), OBJ_FLAG_REF);
        t_hashtab_entry *kept = nullptr;
        t_hashtab_entry *retained = nullptr;
        ASSERT_EQ(hashtab_lookupentry(x, key("referred"), &kept), 0);
        ASSERT_EQ(hashtab_lookupentry(x, key("u7"), &retained), 0);
        // Adds a reference to the entry of "u7", so it outlives the table. Its value 7 must then
        // survive as well, which is why 7 is left out of the expected ids.
        ASSERT_EQ(object_retain(&retained->ob), 0);
        {
            // Drops the notes from filling the table, leaving the check below to see just what
            // freeing it announces: a single "hashtab_free" and none per entry.
            std::lock_guard<std::mutex> guard(g_lock);
            g_notes.clear();
        }

        if (quick)
            zov::freeUnreachableTable(x);
        else
            object_free(x);
        std::vector<int> freed = freedIds();
        std::sort(freed.begin(), freed.end());
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i)
            if (i != 7)
                expected.push_back(i);
        EXPECT_EQ(freed, expected) << quick;
        EXPECT_EQ(notes(), (std::vector<Note>{{x, "hashtab_free", nullptr}})) << quick;
        EXPECT_TRUE(zov::live_object_contains(kept)) << quick;
        EXPECT_EQ(kept->parent, nullptr);
        EXPECT_EQ(kept->value, asObject(referred));
        EXPECT_TRUE(zov::live_object_contains(retained)) << quick;

        // Gives up the last reference to the entry, which now frees value 7: the log grows from 19
        // ids to 20.
        object_release(&retained->ob);
        EXPECT_EQ(freedIds().size(), expected.size() + 1) << "released, the entry frees its value";
        // The entry carries OBJ_FLAG_REF, so freeing it leaves the referred value alive for the
        // separate free that follows.
        object_free(kept);
        object_free(referred);
    }
}

TEST_F(Hashtab, PrintOnAnEmptyDefaultTable)
{
    zov::ConsoleSink &sink = zov::ConsoleSink::instance();
    sink.setEcho(false);
    sink.clear();
    t_hashtab *x = hashtab_new(0);
    hashtab_print(x);
    std::vector<std::string> texts;
    for (const zov::ConsoleLine &line : sink.take().lines)
        texts.push_back(line.text);
    // Turned back on before the ASSERT below, which would leave the test at once on failure and
    // keep the echo off for later tests.
    sink.setEcho(true);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "total size is 0 entries");
    EXPECT_EQ(texts[1], "using 0 out of 59 slots");
    // With no slot in use the average is 0 divided by 0. Only "nan" is searched for, since the
    // printed form may carry a sign on some platforms.
    EXPECT_NE(texts[2].find("nan"), std::string::npos) << texts[2];
    EXPECT_EQ(texts[3], "maximum entries in a slot is 0");
    object_free(x);
}

TEST_F(Hashtab, PrintCountsEntriesPerSlot)
{
    zov::ConsoleSink &sink = zov::ConsoleSink::instance();
    sink.setEcho(false);
    sink.clear();
    t_hashtab *x = hashtab_new(1);
    hashtab_storelong(x, key("a"), 1);
    hashtab_storelong(x, key("b"), 2);
    hashtab_print(x);
    std::vector<std::string> texts;
    for (const zov::ConsoleLine &line : sink.take().lines)
        texts.push_back(line.text);
    sink.setEcho(true);
    // Both keys share the only slot, so the average is 2 / 1. The empty table above printed no
    // "slot[...]" lines, so such a line appears for a slot with entries.
    const std::vector<std::string> expected = {"slot[0] contains 2 entries", "total size is 2 entries",
                                               "using 1 out of 1 slots",
                                               "average entries per non-empty slot is 2.000000",
                                               "maximum entries in a slot is 2"};
    EXPECT_EQ(texts, expected);
    object_free(x);
}

TEST_F(Hashtab, ConcurrentFirstStoresIntoOneEmptySlotLoseNothing)
{
    // With the recorder in place the stores would also queue for g_lock, making the threads wait
    // for one another outside the table.
    zov::setHashtabNotify(nullptr);
    constexpr int kThreads = 8;
    // The symbols are made before any thread starts, leaving the store as the only kernel call
    // that the threads race on.
    std::vector<t_symbol *> keys;
    for (int t = 0; t < kThreads; ++t)
        keys.push_back(key("thread" + std::to_string(t)));
    for (int round = 0; round < 20; ++round) {
        t_hashtab *x = hashtab_new(1);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Holds every thread until all eight have arrived, so that their stores hit the
                // still empty slot as nearly together as possible. A fresh table in each round
                // repeats that first moment.
                start.arrive_and_wait();
                hashtab_storelong(x, keys[t], t);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        ASSERT_EQ(hashtab_getsize(x), kThreads) << "round " << round;
        object_free(x);
    }
}

TEST_F(Hashtab, ConcurrentStoresLookupsAndDeletesFromSeveralThreads)
{
    zov::setHashtabNotify(nullptr);
    constexpr int kThreads = 6;
    constexpr int kKeys = 300;
    t_hashtab *x = hashtab_new(0);
    std::vector<std::vector<t_symbol *>> keys(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i)
            keys[t].push_back(key("t" + std::to_string(t) + "_" + std::to_string(i)));
    // Counts failures in an atomic that is checked once after the joins, so the worker threads
    // make no test assertions of their own.
    std::atomic<int> lookupsMissed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kKeys; ++i) {
                // Ids are unique over all threads: thread 2 with i = 5 gives 605. Each thread
                // works only on its own keys, so a miss in the lookup right after cannot be
                // another thread's delete.
                hashtab_store(x, keys[t][i], asObject(newValue(t * kKeys + i)));
                t_object *found = nullptr;
                if (hashtab_lookup(x, keys[t][i], &found) != 0 || !found)
                    lookupsMissed.fetch_add(1);
                if (i % 3 == 0)
                    hashtab_delete(x, keys[t][i]);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(lookupsMissed.load(), 0);
    // Every third key is deleted, 100 of 300 per thread, which leaves 6 * 200 = 1200 keys and 600
    // freed values. Freeing the table brings the total to all 1800.
    EXPECT_EQ(hashtab_getsize(x), kThreads * (kKeys - kKeys / 3));
    EXPECT_EQ(freedIds().size(), static_cast<size_t>(kThreads * (kKeys / 3)));
    object_free(x);
    EXPECT_EQ(freedIds().size(), static_cast<size_t>(kThreads * kKeys));
}

} // namespace
