/*
 * Checks what a patcher takes in while it is being made: entries of a waiting store prototype,
 * attributes from a definer, a scheduler set up by a plug interface, and the name and project of a
 * loading device. The usual order is to fill a hashtab, pass it to jpatcher_setobexprototype and
 * then make the patcher, which uses up the waiting table. Small recording objects append what they
 * hear to g_heard, so a test clears that list before the step it measures. Seams replace host
 * services for the whole program and have to be set back to their defaults at the end of a test.
 */
#include <cstddef>
#include <cstring>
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
// The class is registered on the first call and reused afterwards. Its methods write "?" when the
// argument is not a patcher, so a wrong argument shows up as a text mismatch.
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

// Null means either that the key is missing or that it was stored with a null value; callers that
// must tell these apart need the error code.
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
    // The two entries differ just in the 0x200 bit. Both reach p, but the entry with the bit is
    // also copied into p's own prototype table and so reaches the child, while "#kept" stops at p.
    hashtab_storeflags(table, gensym("#passed"), passed, OBJ_FLAG_REF | 0x200);
    hashtab_storeflags(table, gensym("#kept"), kept, OBJ_FLAG_REF);
    jpatcher_setobexprototype(table);
    EXPECT_EQ(gensym("##nextobexprototype##")->s_thing, table);

    t_jpatcher *p = zovtest::newPatcher();
    EXPECT_EQ(gensym("##nextobexprototype##")->s_thing, nullptr) << "taken by one patcher only";
    EXPECT_EQ(lookup(p, "#passed"), passed);
    EXPECT_EQ(lookup(p, "#kept"), kept);
    // The patcher builds a new table for its descendants and adds itself to it as "#RP", which is
    // why the child below finds p under that key.
    auto *own = reinterpret_cast<t_hashtab *>(lookup(p, "##obexprototype##"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, table);
    t_object *v = nullptr;
    EXPECT_EQ(hashtab_lookup(own, gensym("#RP"), &v), ZOV_ERR_NONE);
    EXPECT_EQ(v, &p->ob);
    EXPECT_NE(hashtab_lookup(own, gensym("#kept"), &v), ZOV_ERR_NONE);

    t_jpatcher *child = nullptr;
    {
        // The inner scope ends the binding before the unrelated patcher is made; otherwise that
        // one would be a child of p and inherit "#passed".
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
    // hashtab_chuck drops the table without freeing what it holds, so the two listeners still have
    // to be freed afterwards.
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
    // The key is present but its value is null, which is a different case from having no key. The
    // table must also be set again, since the first patcher has already taken it.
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
    // Static so that the lambda below can return it without capturing anything.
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
    // Starts at -1 so that a 0 proves the "vol" entry was found in the store and written.
    t_atom_long vol = -1;
    object_obex_lookuplong(hosted, gensym("vol"), &vol);
    EXPECT_EQ(vol, 0);

    // Without this reset, patchers made by later tests would still believe they run in the host
    // sequencer.
    zov::patcher::setPatcherSeams({});
    zov::files::setProjectSeams(zov::files::defaultProjectSeams());
    object_free(hosted);
    object_free(outside);
}

} // namespace

#include "data/dictionary.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/eventcontext.h"
#include "time/clocklist.h"

namespace {

/* Stand-ins for the hosts' classes: a plug interface with its "plugcontext", a host device
   ("uvraowner"), a device project and a collective, each noting what it hears. */
struct HostObject {
    t_object ob;
    t_atom_long plugcontext;
};

// Makes one class per name, all with the same layout and methods, because the code under test
// tells hosts apart by class name. The lookup first keeps a name from being registered twice when
// several cases use it.
t_class *hostClass(const char *name)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, zov::asMethod(+[](HostObject *x) {
                      g_heard.push_back(std::string("free ") + object_classname(x)->s_name);
                  }),
                  sizeof(HostObject), nullptr, 0, 0);
    // The attribute reads straight from the struct through this offset, so the field can be set
    // directly in newHost and still be seen as "plugcontext".
    class_addattr(c, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(HostObject, plugcontext))));
    class_addmethod(c, zov::asMethod(+[](HostObject *, t_ptr_int type) {
                        g_heard.push_back("setazvdtype " + std::to_string(type));
                    }),
                    "setazvdtype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(+[](HostObject *, char *text) {
                        g_heard.push_back("getfoldername");
                        std::strcpy(text, "Bass Folder");
                    }),
                    "getfoldername", ATOM_NOTCALLABLE, 0);
    // A null entry is noted as "main", which is the form the expected texts below rely on.
    class_addmethod(c, zov::asMethod(+[](HostObject *, t_symbol *entry, t_symbol *newname) {
                        g_heard.push_back(std::string("renameentry ") + (entry ? entry->s_name : "main") + " " +
                                          newname->s_name);
                    }),
                    "renameentry", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

HostObject *newHost(const char *cls, t_atom_long plugcontext = 0)
{
    auto *x = static_cast<HostObject *>(object_alloc(hostClass(cls)));
    x->plugcontext = plugcontext;
    return x;
}

TEST_F(PatcherTest, APlugInterfaceChoosesTheSchedulersContext)
{
    struct Case {
        t_atom_long plugcontext;
        const char *deviceClass;
        long chained;
        char runByInterface;
        bool defaultsCopied;
    };
    // In these rows the scheduler is left unchained from the global one for context 1, and the
    // interface runs it for contexts 1 and 2 but not for 3. The "defaults" entry is withheld from
    // the patcher just in the first row, context 2 with a "uvraowner" device.
    const Case cases[] = {
        {2, "uvraowner", 1, 1, false},
        {1, "uvraowner", 0, 1, true},
        {3, "devicetest_otherdevice", 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugcontext);
        HostObject *plug = newHost("devicetest_pluginterface", c.plugcontext);
        HostObject *device = newHost(c.deviceClass);
        HostObject *defaults = newHost("devicetest_defaults");
        t_hashtab *table = hashtab_new(0);
        hashtab_storeflags(table, gensym("##pluginterface##"), &plug->ob, OBJ_FLAG_REF);
        hashtab_storeflags(table, gensym("##plugdevice##"), &device->ob, OBJ_FLAG_REF);
        hashtab_storeflags(table, gensym("defaults"), &defaults->ob, OBJ_FLAG_REF);
        jpatcher_setobexprototype(table);
        t_jpatcher *p = zovtest::newPatcher();
        auto *s = reinterpret_cast<t_scheduler *>(lookup(p, "#S"));
        ASSERT_NE(s, nullptr);
        // The same scheduler must be found under "#S" in both stores, the patcher's and the
        // interface's.
        EXPECT_EQ(lookup(&plug->ob, "#S"), reinterpret_cast<t_object *>(s)) << "the interface runs the scheduler";
        EXPECT_EQ(object_attr_getlong(s, gensym("chaintoglobal")), c.chained);
        EXPECT_EQ(s->s_pluginterface.load(), c.runByInterface);
        EXPECT_EQ(lookup(p, "defaults") != nullptr, c.defaultsCopied);
        object_free(p);
        hashtab_chuck(table);
        for (HostObject *o : {plug, device, defaults})
            object_free(o);
    }
}

TEST_F(PatcherTest, ALoadingDeviceIsNamedAfterTheDeviceAndUnfrozenLater)
{
    static HostObject *project = nullptr;
    static std::vector<std::string> unfrozen;
    zov::files::CollectiveSeams collectives = zov::files::defaultCollectiveSeams();
    // The file name is read when the call runs, so the list shows which name the patcher had by
    // then.
    collectives.unfreezeDevice = [](t_xpcoll *, t_object *patcher, t_object *) -> long {
        unfrozen.push_back(object_attr_getsym(patcher, gensym("filename"))->s_name);
        return 0;
    };
    zov::files::setCollectiveSeams(collectives);
    zov::patcher::PatcherSeams seams;
    seams.projectFromDevice = [](t_symbol *name, t_object *patcher) -> t_object * {
        g_heard.push_back(std::string("device project ") + (name ? name->s_name : "?"));
        project = newHost("devicetest_project");
        object_attr_setobj(patcher, gensym("project"), &project->ob); // the project embeds itself
        return &project->ob;
    };
    zov::patcher::setPatcherSeams(seams);

    struct Case {
        bool collective;
        std::string filename;
        short vol;
        std::vector<std::string> heard;
    };
    // 1633837940 is 0x61626374 in decimal, the type put into the info dictionary below. Without a
    // collective the patcher keeps volume 7 from "#pluginvol"; with one it gets 32767, and the
    // main entry is renamed to the text that getfoldername wrote.
    const Case cases[] = {
        {false, "Bass", 7, {"device project Bass", "setazvdtype 1633837940", "getfoldername"}},
        {true, "Bass", 32767,
         {"device project Bass", "setazvdtype 1633837940", "getfoldername", "renameentry main Bass Folder"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.collective);
        HostObject *coll = c.collective ? newHost("devicetest_collective") : nullptr;
        t_hashtab *table = hashtab_new(0);
        // The number 7 sits in a slot meant for an object pointer, so OBJ_FLAG_DATA is needed to
        // keep it from being treated as an object.
        hashtab_storeflags(table, gensym("#pluginvol"), reinterpret_cast<t_object *>(t_ptr_int(7)), OBJ_FLAG_DATA);
        if (coll)
            hashtab_storeflags(table, gensym("collective"), &coll->ob, OBJ_FLAG_REF);
        jpatcher_setobexprototype(table);
        t_dictionary *info = dictionary_new();
        dictionary_appendsym(info, gensym("name"), gensym("Bass"));
        dictionary_appendlong(info, gensym("azvdtype"), 0x61626374);
        t_dictionary *inner = dictionary_new();
        g_heard.clear();
        unfrozen.clear();
        // The device's name and type reach the patcher through this context and not through its
        // own dictionary, so the context must be open while the patcher is made.
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_AZVD, 0, reinterpret_cast<t_object *>(info));
        t_jpatcher *p = zovtest::newPatcherFrom(inner);
        // Closed before the assertion, which returns from the test on failure and would otherwise
        // leave the context open for later tests.
        eventcontext_end();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(g_heard, c.heard);
        EXPECT_EQ(object_attr_getsym(p, gensym("filename")), gensym(c.filename.c_str()));
        EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(""));
        EXPECT_EQ(p->vol, c.vol);
        EXPECT_TRUE(unfrozen.empty()) << "unfrozen later, not while made";
        // Runs the deferred calls, and with them the unfreeze that was queued during construction.
        zovtest::runQueues();
        EXPECT_EQ(unfrozen, c.collective ? std::vector<std::string>{"Bass"} : std::vector<std::string>{})
            << "only a device kept in a collective has files to unfreeze";

        g_heard.clear();
        // The collective belongs to the test, so the patcher lets go of it before being freed. The
        // list then holds one line, for the project, and none for the collective.
        jpatcher_setcoll(p, nullptr);
        object_free(p);
        EXPECT_EQ(g_heard, std::vector<std::string>{"free devicetest_project"}) << "the embedded project goes too";
        object_free(inner);
        object_free(info);
        hashtab_chuck(table);
        if (coll)
            object_free(coll);
    }
    zov::patcher::setPatcherSeams({});
    zov::files::setCollectiveSeams(zov::files::defaultCollectiveSeams());
}

TEST_F(PatcherTest, ADeferredUnfreezeSkipsAPatcherFreedFirst)
{
    static int calls = 0;
    zov::files::CollectiveSeams collectives = zov::files::defaultCollectiveSeams();
    collectives.unfreezeDevice = [](t_xpcoll *, t_object *, t_object *) -> long { return ++calls, 0; };
    zov::files::setCollectiveSeams(collectives);
    HostObject *coll = newHost("devicetest_collective");
    HostObject *project = newHost("devicetest_project");
    t_jpatcher *kept = zovtest::newPatcher();
    t_jpatcher *gone = zovtest::newPatcher();
    // Both patchers are set up alike and each queues one unfreeze, so the later count depends just
    // on which of them is still alive.
    for (t_jpatcher *p : {kept, gone}) {
        jpatcher_setcoll(p, &coll->ob);
        jpatcher_setproject(p, &project->ob);
        jpatcher_deferunfreeze(p);
    }
    jpatcher_setcoll(gone, nullptr);
    object_free(gone);
    // One patcher is gone while its call is still queued. The queue must pass over it without
    // touching the freed memory, giving 1 call and not 2.
    zovtest::runQueues();
    EXPECT_EQ(calls, 1);
    // The surviving patcher drops both objects before it is freed, since the test frees the
    // project and the collective itself.
    jpatcher_setcoll(kept, nullptr);
    jpatcher_setproject(kept, nullptr);
    object_free(kept);
    object_free(project);
    object_free(coll);
    zov::files::setCollectiveSeams(zov::files::defaultCollectiveSeams());
}

} // namespace
