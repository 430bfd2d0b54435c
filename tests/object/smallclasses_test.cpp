/*
 * Exercises several small helpers of the object system: a two-way map, objects that wrap a symbol,
 * atom functions and the global symbols that tie a name to an object. The global symbol tests
 * carry most of the state: a bind sets the object for a name and class, a reference looks it up
 * and signs its caller up for messages, and both must be undone in equal number before the record
 * goes away. Follower objects write down the messages they hear, which shows who was told what and
 * in which order. The last test repeats these steps from four threads on two shared names.
 */
#include <string>
#include <thread>
#include <vector>

#include "kernel/linklist.h"
#include "object/attributefrozen.h"
#include "object/globalsymbol.h"
#include "object/notify.h"
#include "object/quickmap.h"
#include "object/registration.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::ObjectSystemTest;

class SmallClasses : public ObjectSystemTest {
protected:
    // The classes are made once, before the first test calls quickmap_new or symobject_new.
    static void SetUpTestSuite()
    {
        ObjectSystemTest::SetUpTestSuite();
        quickmap_initclass();
        symobject_initclass();
        globalsymbol_initclass();
    }
};

TEST_F(SmallClasses, QuickMapLooksUpFromEitherSide)
{
    auto *map = static_cast<t_quickmap *>(quickmap_new());
    ASSERT_NE(map, nullptr);
    t_symbol *key1 = gensym("left"), *key2 = gensym("right");
    EXPECT_EQ(quickmap_add(map, key1, key2), 0);
    void *found = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(map, key1, &found), 0);
    EXPECT_EQ(found, key2);
    EXPECT_EQ(quickmap_lookup_key2(map, key2, &found), 0);
    EXPECT_EQ(found, key1);

    // One drop takes the pair out of both directions, so neither key finds anything afterwards.
    quickmap_drop(map, key1, key2);
    EXPECT_NE(quickmap_lookup_key1(map, key1, &found), 0);
    EXPECT_NE(quickmap_lookup_key2(map, key2, &found), 0);

    // The pair goes back in first, so that there is something to find once the map is read-only.
    quickmap_add(map, key1, key2);
    quickmap_readonly(map, 1);
    EXPECT_EQ(quickmap_lookup_key2(map, key2, &found), 0);
    object_free(map);
}

TEST_F(SmallClasses, SymbolObjectsHoldASymbolAndMatchIt)
{
    auto *none = static_cast<t_symobject *>(symobject_new(nullptr));
    EXPECT_EQ(none->sym, gensym(""));
    t_linklist *list = linklist_new();
    linklist_append(list, none);
    // The wanted object comes second, so the search has to pass over one that doesn't match.
    linklist_append(list, symobject_new(gensym("wanted")));
    void *found = nullptr;
    linklist_findfirst(list, &found, &symobject_linklist_match, gensym("wanted"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<t_symobject *>(found)->sym, gensym("wanted"));
    // The two symbol objects are not freed here one by one; they are left to the list.
    object_free(list);
}

TEST_F(SmallClasses, AtomHelpers)
{
    t_atom atoms[4] = {zovtest::longAtom(1), zovtest::longAtom(2), zovtest::longAtom(3), zovtest::longAtom(4)};
    // The values 1, 2, 3, 4 must become 1, 1, 2, 3. Copying forward one atom at a time would
    // overwrite each source before its turn and give 1, 1, 1, 1.
    atom_copy(3, atoms, atoms + 1); /* overlapping */
    EXPECT_EQ(atoms[1].a_w.w_long, 1);
    EXPECT_EQ(atoms[3].a_w.w_long, 3);

    auto *object = static_cast<t_object *>(symobject_new(gensym("x")));
    t_atom a = zovtest::objectAtom(object);
    EXPECT_EQ(atom_getobjclass(&a, gensym("symobject")), object);
    EXPECT_EQ(atom_getobjclass(&a, gensym("quickmap")), nullptr);
    // A symbol atom is no object, even when its text equals the class name asked for.
    t_atom s = zovtest::symbolAtom("symobject");
    EXPECT_EQ(atom_getobjclass(&s, gensym("symobject")), nullptr);

    EXPECT_EQ(my_object_getmethod(object, gensym("no_such_method")), nullptr);
    auto *map = static_cast<t_object *>(quickmap_new());
    EXPECT_NE(my_object_getmethod(map, gensym("add")), nullptr);
    object_free(map);
    object_free(object);
    EXPECT_EQ(object_attr_frozen(nullptr, gensym("x")), 0);
}

/* An object that hears what its global symbols tell it. */
struct Follower {
    t_object ob;
    // Not owned, and may be null, in which case the object hears messages without recording them.
    std::vector<std::string> *heard;
};

// Registers the class under the given fixed name, so callers keep the result in a static variable
// and a repeated test doesn't register it twice.
t_class *followerClass(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Follower), nullptr, 0);
    class_addmethod(c, zov::asMethod(+[](Follower *x, t_symbol *, t_symbol *msg, void *, void *) {
                        if (x->heard)
                            x->heard->push_back(msg->s_name);
                        return ZOV_ERR_NONE;
                    }),
                    "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

TEST_F(SmallClasses, GlobalSymbolsBindReferenceAndNotify)
{
    static t_class *buffers = followerClass("smallclasses_buffer");
    static t_class *readers = followerClass("smallclasses_reader");
    std::vector<std::string> heard;
    auto *reader = static_cast<Follower *>(object_alloc(readers));
    reader->heard = &heard;
    auto *first = static_cast<t_object *>(object_alloc(buffers));
    auto *second = static_cast<t_object *>(object_alloc(buffers));

    // Nothing is bound yet, so the answer is null, but the reference counts: the reader hears both
    // bindings that follow.
    EXPECT_EQ(globalsymbol_reference(&reader->ob, "drums", "smallclasses_buffer"), nullptr);
    EXPECT_EQ(globalsymbol_bind(first, "drums"), 0);
    // A second bind under the same name succeeds and takes the place of the first.
    EXPECT_EQ(globalsymbol_bind(second, "drums"), 0);
    EXPECT_EQ(globalsymbol_reference(&reader->ob, "drums", "smallclasses_buffer"), second);
    globalsymbol_notify(second, "drums", gensym("buffer_modified"), nullptr);
    globalsymbol_unbind(second, "drums");
    /* The record stays while referenced, without a thing. */
    EXPECT_EQ(globalsymbol_reference(&reader->ob, "drums", "smallclasses_buffer"), nullptr);
    // Each event is heard once, although the reader already holds two references when
    // "buffer_modified" and the unbinding arrive.
    EXPECT_EQ(heard, (std::vector<std::string>{"globalsymbol_binding", "globalsymbol_binding", "buffer_modified",
                                               "globalsymbol_unbinding"}));
    // The reader referenced the name three times above, including the two calls that returned
    // null, so it gives back three.
    for (int i = 0; i < 3; ++i)
        globalsymbol_dereference(&reader->ob, "drums", "smallclasses_buffer");

    EXPECT_EQ(globalsymbol_bind(first, ""), -1);
    EXPECT_EQ(globalsymbol_reference(&reader->ob, "", "smallclasses_buffer"), nullptr);
    object_free(first);
    object_free(second);
    object_free(reader);
}

TEST_F(SmallClasses, GlobalSymbolsKeyOnTheExactNameAndClass)
{
    // Joined with an underscore, "a_b" with "c" and "a" with "b_c" both read "a_b_c". A key built
    // that way would mix up the two objects.
    static t_class *split = followerClass("c");
    static t_class *joined = followerClass("b_c");
    auto *a = static_cast<t_object *>(object_alloc(split));
    auto *b = static_cast<t_object *>(object_alloc(joined));
    ASSERT_EQ(globalsymbol_bind(a, "a_b"), 0);
    ASSERT_EQ(globalsymbol_bind(b, "a"), 0);
    // A null client may look a name up too; it just has nobody to notify.
    EXPECT_EQ(globalsymbol_reference(nullptr, "a_b", "c"), a);
    EXPECT_EQ(globalsymbol_reference(nullptr, "a", "b_c"), b);
    globalsymbol_dereference(nullptr, "a_b", "c");
    globalsymbol_dereference(nullptr, "a", "b_c");
    globalsymbol_unbind(a, "a_b");
    globalsymbol_unbind(b, "a");
    EXPECT_EQ(globalsymbol_reference(nullptr, "a_b", "c"), nullptr);
    // The lookup above counts as a reference even though it found nothing.
    globalsymbol_dereference(nullptr, "a_b", "c");
    object_free(a);
    object_free(b);
}

TEST_F(SmallClasses, GlobalSymbolsFromManyThreads)
{
    // Initialized before the threads start, so the class is registered by one thread only.
    static t_class *things = followerClass("smallclasses_threaded");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            auto *mine = static_cast<Follower *>(object_alloc(things));
            // A message may arrive from the thread that shares the name, and a recording vector
            // would then need a lock.
            mine->heard = nullptr;
            // Threads 0 and 2 share "shared_0", threads 1 and 3 share "shared_1", so each record
            // is contested by two threads.
            std::string name = "shared_" + std::to_string(t % 2);
            for (int i = 0; i < 200; ++i) {
                globalsymbol_bind(&mine->ob, name.c_str());
                // The result can't be checked: the other thread may have bound or unbound the same
                // name since the line above.
                void *seen = globalsymbol_reference(&mine->ob, name.c_str(), "smallclasses_threaded");
                (void)seen;
                globalsymbol_notify(&mine->ob, name.c_str(), gensym("changed"), nullptr);
                globalsymbol_dereference(&mine->ob, name.c_str(), "smallclasses_threaded");
                globalsymbol_unbind(&mine->ob, name.c_str());
            }
            object_free(mine);
        });
    }
    for (std::thread &t : threads)
        t.join();
    /* Every binding was undone and every reference released: the records are gone. */
    EXPECT_EQ(globalsymbol_reference(nullptr, "shared_0", "smallclasses_threaded"), nullptr);
    EXPECT_EQ(globalsymbol_reference(nullptr, "shared_1", "smallclasses_threaded"), nullptr);
    // The two lookups just made took references of their own.
    globalsymbol_dereference(nullptr, "shared_0", "smallclasses_threaded");
    globalsymbol_dereference(nullptr, "shared_1", "smallclasses_threaded");
}

} // namespace
