/* The dict objects under pressure: many holders of one name freed while notices are going
   out, holders changed from several threads at once, huge messages, and seeded random texts
   and messages (fuzz targets for the sanitizer builds). */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/dicttest.h"
#include "objects/objectstest.h"

namespace {

using namespace zovtest::dict;

// Builds a "dict" whose single argument is its name. Holders made with equal names share one
// dictionary, which the tests below rely on. The result can be null, so callers assert on it
// before use.
t_object *newDict(const char *name)
{
    t_atom a = zov::symbolAtom(gensym(name));
    return static_cast<t_object *>(object_new_typed(gensym("box"), gensym("dict"), 1, &a));
}

// Reads the pointer straight out of the object's struct, so x must be a non-null dict object. No
// reference is added for the caller.
t_dictionary *dictionaryOf(t_object *x) { return reinterpret_cast<t_dictobj *>(x)->dictionary; }

/* A client that, told "modified", frees the next few dict objects of a shared pool. */
struct Pool {
    // Entry 0 is the object the test sends its messages to; freerNotify never picks it.
    std::vector<t_object *> alive;
    std::mt19937 random{7};
};

struct t_freer {
    // Must stay the first member: newFreer hands out its address, and the test casts that back to
    // t_freer.
    t_object ob;
    Pool *pool;
    long notices;
};

// Runs while a holder is still sending its notice, so the frees below hit holders, perhaps
// attached ones, in the middle of that delivery.
void freerNotify(t_freer *x, t_symbol *, t_symbol *message, void *, void *)
{
    if (message != gensym("modified"))
        return;
    ++x->notices;
    Pool &p = *x->pool;
    for (int i = 0; i < 3 && p.alive.size() > 1; ++i) {
        // With 1000 objects alive this draws from 1 to 999. The loop's size check keeps the range
        // from becoming empty when only the sender is left.
        std::uniform_int_distribution<size_t> pick(1, p.alive.size() - 1); // the sender stays
        const size_t at = pick(p.random);
        t_object *victim = p.alive[at];
        // Leaves the list before it is freed, so nothing that runs during the free can pick the
        // same object again.
        p.alive.erase(p.alive.begin() + static_cast<long>(at));
        object_free(victim);
    }
}

t_object *newFreer(Pool *pool)
{
    // A function-local static, so the class is built and registered on the first call only; later
    // calls just allocate.
    static t_class *const c = [] {
        t_class *k = class_new("dicttest_freer", nullptr, nullptr, sizeof(t_freer), nullptr, 0);
        class_addmethod(k, zov::asMethod(&freerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_freer *>(object_alloc(c));
    x->pool = pool;
    return &x->ob;
}

class DictStress : public zovtest::ObjectsTest {
protected:
    // The base fixture is set up first here and torn down last below, so both console calls run
    // while it is up.
    void SetUp() override
    {
        ObjectsTest::SetUp();
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        zovtest::consoleLines();
        ObjectsTest::TearDown();
    }
};

TEST_F(DictStress, HoldersFreedWhileNoticesGoOut)
{
    Pool pool;
    for (int i = 0; i < 1000; ++i)
        pool.alive.push_back(newDict("ds_many"));
    // Stops the test here if any creation failed, since the next line dereferences entry 0.
    ASSERT_TRUE(std::all_of(pool.alive.begin(), pool.alive.end(), [](t_object *x) { return x != nullptr; }));
    t_dictionary *shared = dictionaryOf(pool.alive[0]);
    t_object *freer = newFreer(&pool);
    // Attaches the freer to every tenth holder, indexes 0 to 990, so 100 of the 1000 including the
    // sender.
    for (size_t i = 0; i < pool.alive.size(); i += 10)
        object_attach_byptr_register(freer, pool.alive[i], gensym("nobox"));

    t_atom set[2] = {zov::symbolAtom(gensym("k")), zov::longAtom(1)};
    for (int round = 0; round < 20 && pool.alive.size() > 1; ++round)
        object_method_typed(pool.alive[0], gensym("set"), 2, set, nullptr);
    EXPECT_GT(reinterpret_cast<t_freer *>(freer)->notices, 0);
    EXPECT_LT(pool.alive.size(), 1000u);
    // The name must still lead to the same dictionary after many of its holders are gone: it lives
    // as long as one holder does.
    EXPECT_EQ(reinterpret_cast<t_dictionary *>(object_findregistered(gensym("dictionary"), gensym("ds_many"))),
              shared);

    // Frees the rest in random order, so the last holder is not always the one that was made
    // first.
    std::shuffle(pool.alive.begin(), pool.alive.end(), pool.random);
    while (!pool.alive.empty()) {
        t_object *x = pool.alive.back();
        // Popped before the free because the freer is still attached and works on this same list;
        // x must not be found there while it dies.
        pool.alive.pop_back();
        object_free(x);
    }
    EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("ds_many")), nullptr);
    object_free(freer);
}

TEST_F(DictStress, HoldersChangedFromThreadsAtOnce)
{
    t_object *a = newDict("ds_threads");
    t_object *b = newDict("ds_threads");
    t_object *c = newDict("ds_threads");
    ASSERT_TRUE(a && b && c);
    constexpr int keys = 500;
    std::atomic<bool> done{false};
    std::atomic<long> found{0};
    // The prefix keeps the two writers' keys apart: a0 to a499 and b0 to b499, with no key written
    // twice.
    auto setter = [](t_object *x, char prefix) {
        for (int i = 0; i < keys; ++i) {
            t_atom set[2] = {zov::symbolAtom(gensym((prefix + std::to_string(i)).c_str())), zov::longAtom(i)};
            object_method_typed(x, gensym("set"), 2, set, nullptr);
        }
    };
    std::thread other([&] { setter(b, 'b'); });
    std::thread asker([&] {
        // No thread ever sets "missing", so the path can't resolve at any moment, however the
        // writes interleave.
        t_atom path = zov::symbolAtom(gensym("missing::a0"));
        while (!done.load()) {
            object_method_typed(c, gensym("contains"), 1, &path, nullptr);
            if (zov::objects::dictobjContains(reinterpret_cast<t_dictobj *>(c), &path))
                found.fetch_add(1);
        }
    });
    setter(a, 'a');
    // The second writer is joined before done is set, so the asker keeps asking until both writers
    // have finished.
    other.join();
    done.store(true);
    asker.join();
    // The total is 1000 only if both holders wrote to one dictionary and no write was lost.
    EXPECT_EQ(dictionary_getentrycount(dictionaryOf(a)), 2 * keys);
    EXPECT_EQ(found.load(), 0);
    // "contains" silences only its own thread's key path errors, and never posts them.
    for (const std::string &line : zovtest::consoleTexts())
        EXPECT_EQ(line.find("cannot access values"), std::string::npos) << line;
    object_free(a);
    object_free(b);
    object_free(c);
}

TEST_F(DictStress, HugeMessagesStoreWhole)
{
    t_object *x = newDict("ds_huge");
    ASSERT_NE(x, nullptr);
    std::vector<t_atom> set{zov::symbolAtom(gensym("k"))};
    for (int i = 0; i < 100000; ++i)
        set.push_back(zov::longAtom(i));
    // Sends 100001 atoms: the key followed by the values 0 to 99999.
    object_method_typed(x, gensym("set"), static_cast<long>(set.size()), set.data(), nullptr);
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(dictionaryOf(x), gensym("k"), &argc, &argv), 0);
    EXPECT_EQ(argc, 100000);
    // Each value equals its index, so the last one shows that the tail was neither cut off nor
    // shifted.
    EXPECT_EQ(argv[99999].a_w.w_long, 99999);

    // Keys of every atom type, the empty symbol and long symbols.
    const std::string longKey(40000, 'q');
    std::vector<t_atom> keys{zov::longAtom(3), zov::floatAtom(1.5), zov::symbolAtom(gensym("")),
                             zov::symbolAtom(gensym(longKey.c_str())), zov::objectAtom(dictionaryOf(x))};
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    keys.push_back(semicolon);
    // Nine messages, six keys and two lengths make 108 sends, with the key followed by a value and
    // then alone. No result is checked; the calls only have to come through.
    for (const char *message : {"set", "get", "replace", "append", "remove", "contains", "getsize", "gettype",
                                "setparse"}) {
        for (t_atom &key : keys) {
            t_atom args[2] = {key, zov::longAtom(1)};
            object_method_typed(x, gensym(message), 2, args, nullptr);
            object_method_typed(x, gensym(message), 1, args, nullptr);
        }
    }
    // A value of one dictionary of its own name is a copy, not a cycle.
    t_atom self[3] = {zov::symbolAtom(gensym("me")), zov::symbolAtom(gensym("dictionary")),
                      zov::symbolAtom(gensym("ds_huge"))};
    object_method_typed(x, gensym("set"), 3, self, nullptr);
    // The second send copies a dictionary that already holds "me", so the copies nest one level
    // deeper.
    object_method_typed(x, gensym("set"), 3, self, nullptr);
    long count = 0;
    t_atom *out = nullptr;
    // Walks the whole nested content, which would not end if the dictionary contained itself. The
    // atoms returned belong to the caller.
    EXPECT_EQ(dictobj_dictionarytoatoms(dictionaryOf(x), &count, &out), 0);
    sysmem_freeptr(out);
    object_free(x);
}

/* Random edits of dict syntax seeds. */
std::string mutate(const std::string &seed, std::mt19937 &random)
{
    static const std::string alphabet = ":{}\" \t\nab1.-[]0x\\";
    std::string s = seed;
    std::uniform_int_distribution<int> edits(1, 8);
    for (int n = edits(random); n > 0; --n) {
        // The end position is included so that an insert can append. Erase and overwrite skip it,
        // which also makes them harmless on an empty string.
        std::uniform_int_distribution<size_t> at(0, s.size());
        std::uniform_int_distribution<size_t> ch(0, alphabet.size() - 1);
        const size_t p = at(random);
        switch (random() % 3) {
        case 0: s.insert(s.begin() + static_cast<long>(p), alphabet[ch(random)]); break;
        case 1:
            if (p < s.size())
                s.erase(p, 1);
            break;
        default:
            if (p < s.size())
                s[p] = alphabet[ch(random)];
        }
    }
    return s;
}

const std::vector<std::string> &seeds()
{
    // Mixes well-formed texts with incomplete ones, an empty one and one in JSON notation, so
    // edits start from both sides of the parser's limits.
    static const std::vector<std::string> s = {
        "a : 1 b : x y", "{ a : 1 }", "a : -5", "a : 1 -5", "a : 2.5 3", "a :", "a : \"hello world\"", "a : 1e5",
        "a : { b : { c : 1 } }", "a : { b : 1 } { c : 2 }", "a : x\ty", "{ }", "", "a : \"\"", "a : x\"y z\"",
        "{\"a\" : [1, {\"b\" : null}]}", "k[010] : 1", "a::b : 2",
    };
    return s;
}

TEST_F(DictStress, RandomTextsConvertAndComeBack)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = mutate(seeds()[static_cast<size_t>(i) % seeds().size()], random);
        // Every text goes through both settings of the flag, whichever notation its seed was
        // written in.
        for (int json = 0; json < 2; ++json) {
            t_dictionary *d = nullptr;
            char error[512] = "";
            dictobj_dictionaryfromstring(&d, text.c_str(), json, error);
            // A text that yields no dictionary is an accepted outcome, not a failure.
            if (!d)
                continue;
            long argc = 0;
            t_atom *argv = nullptr;
            if (dictobj_dictionarytoatoms(d, &argc, &argv) == 0) {
                t_dictionary *back = nullptr;
                // Builds a second dictionary from the atoms, with its own lifetime, so it is freed
                // apart from d.
                dictobj_dictionaryfromatoms(&back, argc, argv);
                if (back)
                    object_free(back);
                sysmem_freeptr(argv);
            }
            object_free(d);
        }
    }
}

TEST_F(DictStress, RandomMessagesToTwoHoldersOfOneName)
{
    t_object *a = newDict("ds_random");
    t_object *b = newDict("ds_random");
    ASSERT_TRUE(a && b);
    const char *selectors[] = {"set", "replace", "append", "get", "remove", "contains", "getsize", "gettype",
                               "parse", "setparse", "clear", "getkeys", "clone", "dictionary", "bang", "getnames"};
    // Holds valid and broken paths, negative and huge indexes, and lone syntax marks. "dictionary"
    // followed by "ds_random" can offer the dictionary to itself as a value.
    const char *words[] = {"k", "a::b", "k[1]", "k[-5]", "k[", "::", "a::::b", "dictionary", "ds_random", "{",
                           "}", ":", "x", "l[0]::c", "k[99999999999]"};
    std::mt19937 random(42);
    for (int i = 0; i < 5000; ++i) {
        t_object *to = random() % 2 ? a : b;
        std::vector<t_atom> args;
        for (int n = static_cast<int>(random() % 5); n > 0; --n) {
            // About a third of the arguments are integers from -2 to 4. The cast comes before the
            // subtraction, because the unsigned result would wrap instead of going negative.
            if (random() % 3 == 0)
                args.push_back(zov::longAtom(static_cast<t_atom_long>(random() % 7) - 2));
            else
                args.push_back(zov::symbolAtom(gensym(words[random() % (sizeof words / sizeof *words)])));
        }
        const char *selector = selectors[random() % (sizeof selectors / sizeof *selectors)];
        object_method_typed(to, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
    // Whatever the messages did to the content, both holders must still point to the same
    // dictionary.
    EXPECT_EQ(dictionaryOf(a), dictionaryOf(b));
    object_free(a);
    object_free(b);
    // The name is released only with its last holder, so the lookup must find nothing now.
    EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("ds_random")), nullptr);
}

} // namespace
