#include <string>
#include <vector>

#include "files/projectservices.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* An object that records the messages a patcher sends it while it is made. */
std::vector<std::string> g_heard;
t_class *listenerClass()
{
    static t_class *c = [] {
        t_class *k = class_new("patchertest_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *, t_jpatcher *p, t_dictionary *) {
                            g_heard.push_back(std::string("defineattributes ") + (jpatcher_is_patcher(p) ? "patcher" : "?"));
                        }),
                        "defineattributes", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *, t_jpatcher *p) {
                            g_heard.push_back(std::string("parentpatcher_changed ") +
                                              (jpatcher_is_patcher(p) ? "patcher" : "?"));
                        }),
                        "parentpatcher_changed", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_object *lookup(void *x, const char *key)
{
    t_object *v = nullptr;
    return object_obex_lookup(x, gensym(key), &v) == ZOV_ERR_NONE ? v : nullptr;
}

TEST_F(PatcherTest, ANewPatcherTakesThePrototypeAndPassesTheMarkedEntriesOn)
{
    t_object *passed = static_cast<t_object *>(object_alloc(listenerClass()));
    t_object *kept = static_cast<t_object *>(object_alloc(listenerClass()));
    t_hashtab *table = hashtab_new(0);
    hashtab_storeflags(table, gensym("#passed"), passed, OBJ_FLAG_REF | 0x200);
    hashtab_storeflags(table, gensym("#kept"), kept, OBJ_FLAG_REF);
    jpatcher_setobexprototype(table);
    EXPECT_EQ(gensym("##nextobexprototype##")->s_thing, table);

    t_jpatcher *p = zovtest::newPatcher();
    EXPECT_EQ(gensym("##nextobexprototype##")->s_thing, nullptr) << "taken by one patcher only";
    EXPECT_EQ(lookup(p, "#passed"), passed);
    EXPECT_EQ(lookup(p, "#kept"), kept);
    auto *own = reinterpret_cast<t_hashtab *>(lookup(p, "##obexprototype##"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, table);
    t_object *v = nullptr;
    EXPECT_EQ(hashtab_lookup(own, gensym("#RP"), &v), ZOV_ERR_NONE);
    EXPECT_EQ(v, &p->ob);
    EXPECT_NE(hashtab_lookup(own, gensym("#kept"), &v), ZOV_ERR_NONE);

    t_jpatcher *child = nullptr;
    {
        zov::patcher::ScopedBinding bind(gensym("#P"), p);
        child = zovtest::newPatcher();
    }
    EXPECT_EQ(lookup(child, "#passed"), passed);
    EXPECT_EQ(lookup(child, "#kept"), nullptr);
    EXPECT_EQ(lookup(child, "#RP"), &p->ob);
    EXPECT_EQ(reinterpret_cast<t_hashtab *>(lookup(child, "##obexprototype##")), own) << "inherited, not copied";

    t_jpatcher *unrelated = zovtest::newPatcher();
    EXPECT_EQ(lookup(unrelated, "#passed"), nullptr);

    object_free(child);
    object_free(p);
    object_free(unrelated);
    EXPECT_EQ(hashtab_getsize(table), 2) << "the maker's table and its entries stay";
    hashtab_chuck(table);
    object_free(passed);
    object_free(kept);
}

TEST_F(PatcherTest, TheAttributeDefinerIsAskedWhileThePatcherIsMade)
{
    t_object *definer = static_cast<t_object *>(object_alloc(listenerClass()));
    t_hashtab *table = hashtab_new(0);
    hashtab_storeflags(table, gensym("##attributedefiner##"), definer, OBJ_FLAG_REF);
    jpatcher_setobexprototype(table);
    g_heard.clear();
    t_jpatcher *p = zovtest::newPatcher();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"defineattributes patcher"}));

    // A definer entry without an object: the patcher defines the attributes on itself.
    hashtab_chuckkey(table, gensym("##attributedefiner##"));
    hashtab_storeflags(table, gensym("##attributedefiner##"), nullptr, OBJ_FLAG_DATA);
    jpatcher_setobexprototype(table);
    t_jpatcher *self = zovtest::newPatcher();
    EXPECT_NE(object_attr_get(&self->ob, gensym("latency")), nullptr);
    object_free(self);
    object_free(p);
    hashtab_chuck(table);
    object_free(definer);
}

TEST_F(PatcherTest, InsideTheHostSequencerTheEventsProjectIsTold)
{
    static t_object *project = static_cast<t_object *>(object_alloc(listenerClass()));
    zov::files::ProjectSeams projects = zov::files::defaultProjectSeams();
    projects.currentProject = [] { return project; };
    zov::files::setProjectSeams(projects);
    g_heard.clear();
    t_jpatcher *outside = zovtest::newPatcher();
    EXPECT_TRUE(g_heard.empty()) << "outside the host sequencer the project serves nothing";

    zov::patcher::PatcherSeams seams;
    seams.inHostSequencer = [](t_object *) -> long { return 1; };
    zov::patcher::setPatcherSeams(seams);
    t_jpatcher *hosted = zovtest::newPatcher();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"parentpatcher_changed patcher"}));
    t_atom_long vol = -1;
    object_obex_lookuplong(hosted, gensym("vol"), &vol);
    EXPECT_EQ(vol, 0);

    zov::patcher::setPatcherSeams({});
    zov::files::setProjectSeams(zov::files::defaultProjectSeams());
    object_free(hosted);
    object_free(outside);
}

} // namespace
