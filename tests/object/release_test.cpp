/* Releasing objects that never got a store, beside objects that did: both run their free
   functions once and give their memory back, and a store made late (by a free function) is
   still freed with the object. Run under -DZOV_SANITIZE=address,undefined for the leaks. */
#include "kernel/objectfree.h"
#include "object/liveobjects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "objecttest.h"

namespace {

using namespace zovtest;

struct ReleaseCounted {
    t_object ob;
    long *frees;
    t_object *keep; /* stored in the object's own store by its free function when set */
};

void countedFree(ReleaseCounted *x)
{
    ++*x->frees;
    if (x->keep)
        object_obex_store(x, gensym("kept"), x->keep);
}

class Release : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        countedClass = class_new(uniqueName("counted").c_str(), nullptr, zov::asMethod(&countedFree),
                                 sizeof(ReleaseCounted), nullptr, 0);
    }

    ReleaseCounted *newCounted(long *frees)
    {
        auto *x = static_cast<ReleaseCounted *>(object_alloc(countedClass));
        x->frees = frees;
        return x;
    }

    t_class *countedClass = nullptr;
};

TEST_F(Release, ObjectsWithAndWithoutStoreAreFreedOnceWithTheirMemory)
{
    struct Case {
        const char *what;
        void (*prepare)(ReleaseCounted *);
    };
    const Case cases[] = {
        {"no store", [](ReleaseCounted *) {}},
        {"store with a value", [](ReleaseCounted *x) { object_obex_storelong(x, gensym("n"), 3); }},
        {"retained once, released once", [](ReleaseCounted *x) {
             object_retain(&x->ob);
             freeobject(&x->ob);
             EXPECT_TRUE(zov::live_object_contains(x));
         }},
        {"registered", [](ReleaseCounted *x) { object_register(gensym("nobox"), symbol_unique(), x); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long frees = 0;
        ReleaseCounted *x = newCounted(&frees);
        c.prepare(x);
        EXPECT_EQ(frees, 0);
        ASSERT_TRUE(zov::live_object_contains(x));
        freeobject(&x->ob);
        EXPECT_EQ(frees, 1);
        EXPECT_FALSE(zov::live_object_contains(x));
    }
}

TEST_F(Release, StoreMadeByAFreeFunctionIsFreedWithTheObject)
{
    long keptFrees = 0;
    ReleaseCounted *kept = newCounted(&keptFrees);
    long frees = 0;
    ReleaseCounted *x = newCounted(&frees);
    x->keep = &kept->ob;
    ASSERT_EQ(object_obex_get(x), nullptr);
    freeobject(&x->ob);
    EXPECT_EQ(frees, 1);
    /* The store owns what it holds: freeing it freed the kept object too. */
    EXPECT_EQ(keptFrees, 1);
    EXPECT_FALSE(zov::live_object_contains(kept));
}

TEST_F(Release, WillfreeReachesTheClientsOfAnObjectWithAStoreOnly)
{
    /* A client attached to a registered object hears "willfree" before its free function
       runs; an object without store has nobody to tell and is freed all the same. */
    static std::vector<t_symbol *> heard;
    heard.clear();
    t_class *listener = class_new(uniqueName("listener").c_str(), nullptr, nullptr, sizeof(Plain), nullptr, 0);
    class_addmethod(listener,
                    zov::asMethod(+[](Plain *, t_symbol *, t_symbol *msg, void *, void *) {
                        heard.push_back(msg);
                    }),
                    "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), listener);
    auto *client = static_cast<Plain *>(object_alloc(listener));

    long frees = 0;
    ReleaseCounted *server = newCounted(&frees);
    t_symbol *name = symbol_unique();
    ASSERT_EQ(object_register(gensym("nobox"), name, server), server);
    ASSERT_EQ(object_attach(gensym("nobox"), name, client), server);
    freeobject(&server->ob);
    EXPECT_EQ(frees, 1);
    ASSERT_GE(heard.size(), 1u);
    EXPECT_EQ(heard.front(), gensym("willfree"));
    EXPECT_EQ(object_findregistered(gensym("nobox"), name), nullptr);
    object_free(client);
}

} // namespace
