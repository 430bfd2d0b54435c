/*
 * Sends a patcher its messages and checks what they change. A small class registered here plays
 * the object that holds subpatchers: the patcher asks it for them by index and reports a changed
 * one back to it, and the test compares that record with the rows it set up. The other tests read
 * the class's message table for its documentation marks, and follow the edit permission through
 * messages and traversal steps.
 */
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* An object that holds subpatchers, as a subpatcher box's object does, and records the
   "pupdate" it is sent. */
struct Holder {
    // Has to stay the first member, because a pointer to the Holder is also used as a pointer to
    // its object.
    t_object ob;
    // Both vectors belong to the test and are only borrowed. They must outlive the holder, which
    // frees neither them nor the subpatchers.
    std::vector<t_jpatcher *> *subs;
    std::vector<t_jpatcher *> *updated;
};

t_class *holderClass()
{
    // The static's initializer runs at the first call only, so the class is registered once
    // however often this is called.
    static t_class *c = [] {
        t_class *k = class_new("patchertest_holder", nullptr, nullptr, sizeof(Holder), nullptr, 0, 0);
        // Answers null for an index outside the list: with four subpatchers, 0 to 3 give one and 4
        // gives null.
        class_addmethod(k, zov::asMethod(+[](Holder *x, long index, void *) -> void * {
                            return index >= 0 && index < static_cast<long>(x->subs->size()) ? (*x->subs)[index]
                                                                                             : nullptr;
                        }),
                        "subpatcher", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](Holder *x, t_object *, t_jpatcher *sub) { x->updated->push_back(sub); }),
                        "pupdate", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(PatcherTest, ClassUpdateReachesEachMatchingSubpatcherOnceButNoEditedAbstraction)
{
    t_jpatcher *p = zovtest::newPatcher();
    std::vector<t_jpatcher *> subs, updated;
    // The rows are a match by file name, the same match while being edited, another file, and a
    // match through the old source alone. Only the first and the last may be updated, hence
    // subs[0] and subs[3] below.
    const struct {
        const char *filename, *oldsource;
        char edited;
    } rows[] = {{"synth.zovpat", "", 0}, {"synth.zovpat", "", 1}, {"other.zovpat", "", 0}, {"", "synth.zovpat", 0}};
    for (const auto &r : rows) {
        t_jpatcher *sub = zovtest::newPatcher();
        sub->filename = gensym(r.filename);
        sub->oldsource = gensym(r.oldsource);
        sub->editedabstraction = r.edited;
        subs.push_back(sub);
    }
    auto *holder = static_cast<Holder *>(object_alloc(holderClass()));
    // Both pointers are set before the holder is linked, since its methods read through them as
    // soon as the patcher calls.
    holder->subs = &subs;
    holder->updated = &updated;
    jpatcher_linkbox(p, &holder->ob);

    object_method(p, gensym("classupdate"), gensym("synth.zovpat"));
    EXPECT_EQ(updated, (std::vector<t_jpatcher *>{subs[0], subs[3]}));

    updated.clear();
    p->collective = &holder->ob; // any object marks the patcher as held in a collective
    jpatcher_classupdate(p, gensym("synth.zovpat"));
    EXPECT_TRUE(updated.empty()) << "a patcher in a collective is never updated";
    p->collective = nullptr;

    // Unlinked before it is freed, so the patcher does not keep a box that is gone.
    jpatcher_unlinkbox(p, &holder->ob);
    object_free(holder);
    for (t_jpatcher *sub : subs)
        object_free(sub);
    object_free(p);
}

TEST_F(PatcherTest, EveryMessageButNoEditAndAllowEditIsUndocumented)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    ASSERT_NE(c, nullptr);
    long seen = 0;
    for (t_atom_long i = 0; i < c->c_messcount; ++i) {
        t_symbol *name = c->c_messlist[i].m_sym;
        t_object *mo = name ? class_getmethod_object(c, name) : nullptr;
        // Table entries without a name or without a method object have no mark to read; they are
        // passed over and left out of the count.
        if (!mo)
            continue;
        ++seen;
        const bool forPatches = name == gensym("noedit") || name == gensym("allowedit");
        EXPECT_EQ(object_attr_getlong(mo, gensym("undocumented")), forPatches ? 0 : 1) << name->s_name;
    }
    // Without this, a table with nothing to check would let the loop pass.
    EXPECT_GT(seen, 40);
    for (const char *name : {"classupdate", "setcoll", "gethub", "newobject"})
        EXPECT_NE(class_getmethod_object(c, gensym(name)), nullptr) << name;
}

TEST_F(PatcherTest, AllowEditWantsPleaseAndTheTraversalStepsSetTheirFlags)
{
    // The walk over subpatchers is the traversal's (its own suite covers the tree).
    t_jpatcher *p = zovtest::newPatcher();
    object_method(p, gensym("noedit"));
    EXPECT_EQ(jpatcher_get_noedit(p), 1);
    // A wrong word changes nothing and is answered with the word that is wanted.
    auto answer = reinterpret_cast<t_symbol *>(object_method(p, gensym("allowedit"), gensym("now")));
    EXPECT_EQ(answer, gensym("please"));
    EXPECT_EQ(jpatcher_get_noedit(p), 1);
    object_method(p, gensym("allowedit"), gensym("please"));
    EXPECT_EQ(jpatcher_get_noedit(p), 0);

    long ignored = 0;
    // The third argument reaches the step as its value: 1 turns the abstraction flag on, and null
    // in the second walk turns it off.
    jpatcher_traverse(p, zov::asMethod(&jpatcher_setabstraction_fun), reinterpret_cast<void *>(1), &ignored);
    EXPECT_EQ(object_attr_getlong(p, gensym("abstraction")), 1);
    EXPECT_EQ(jpatcher_get_noedit(p), 1) << "an abstraction not being edited is not editable";
    jpatcher_traverse(p, zov::asMethod(&jpatcher_setabstraction_fun), nullptr, &ignored);
    EXPECT_EQ(object_attr_getlong(p, gensym("abstraction")), 0);
    object_free(p);
}

} // namespace
