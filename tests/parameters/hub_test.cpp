/* The hub's ordered view of the parameters: gather and swap, indices, additions between the
   two, pruning, freed parameters, the lookup by name and the test class. */
#include "paramtest.h"
#include "testconsole.h"

#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include <algorithm>

#include "kernel/hashtab.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/liveobjects.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"

namespace zovtest {
namespace {

class ParamHubTest : public ParamTest {
protected:
    TestOwner *named(t_object *holder, const char *name, long order)
    {
        TestOwner *o = loadedOwner(holder, name);
        object_attr_setlong(o->param, gensym("parameter_order"), order);
        return o;
    }
    static t_param_hub *hubOf(t_object *holder)
    {
        return reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 0));
    }
    static std::vector<std::string> listed(t_param_hub *hub)
    {
        std::vector<std::string> out;
        for (long i = 0; i < param_hub_parameter_count(hub); ++i)
            out.push_back(param_hub_parameter_in_list(hub, i)->longname->s_name);
        return out;
    }
    static void gatherAndSwap(t_param_hub *hub)
    {
        object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
        object_method(hub, gensym("swap"));
    }
};

TEST_F(ParamHubTest, OrderThenNameGivesIndices)
{
    t_object *holder = patcher();
    TestOwner *b = named(holder, "b", 2);
    TestOwner *c = named(holder, "c", 1);
    TestOwner *a = named(holder, "a", 1);
    t_param_hub *hub = hubOf(holder);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("has_gathered"))), 0);
    gatherAndSwap(hub);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("has_gathered"))), 1);
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(a->param->index, 0);
    EXPECT_EQ(c->param->index, 1);
    EXPECT_EQ(b->param->index, 2);
    EXPECT_EQ(param_hub_automatable_count(hub), 3);
    EXPECT_EQ(param_hub_parameter_at(hub, 2), b->param);
    EXPECT_EQ(param_hub_parameter_at(hub, 3), nullptr);
    EXPECT_EQ(object_parameter_get_param_object(holder, gensym("c")), c->param);
    EXPECT_EQ(object_parameter_get_param_object(holder, gensym("zz")), nullptr);
    // An order change re-sorts the current list at once.
    object_attr_setlong(a->param, gensym("parameter_order"), 5);
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"c", "b", "a"}));
}

/* An order change moves the parameter where order then name puts it, among neighbours of equal
   order too; a list out of order (a newcomer goes before the first of equal order, whatever
   its name) comes out sorted whole. */
TEST_F(ParamHubTest, OrderChangePlacesTheParameterInTheList)
{
    struct Step {
        const char *name;
        long order;
        std::vector<std::string> listed;
    };
    const std::vector<Step> steps = {
        {"d", 0, {"a", "d", "b", "c"}},  {"d", 9, {"a", "b", "c", "d"}}, {"a", 5, {"b", "c", "a", "d"}},
        {"c", 1, {"b", "c", "a", "d"}},  {"b", 7, {"c", "a", "b", "d"}}, {"d", 1, {"c", "d", "a", "b"}},
        {"a", -3, {"a", "c", "d", "b"}}, {"c", -3, {"a", "c", "d", "b"}},
    };
    t_object *holder = patcher();
    named(holder, "a", 0);
    named(holder, "b", 1);
    named(holder, "c", 2);
    named(holder, "d", 3);
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    // Held through two swaps: the hub still hears its changes.
    gatherAndSwap(hub);
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.order));
        t_param_object *p = object_parameter_get_param_object(holder, gensym(step.name));
        ASSERT_NE(p, nullptr);
        object_attr_setlong(p, gensym("parameter_order"), step.order);
        EXPECT_EQ(listed(hub), step.listed);
    }
    // A newcomer of order 1 goes before the first of order 1 ("d"), out of name order; the next
    // change sorts the list.
    TestOwner *e = owner(holder);
    t_atom name = zov::symbolAtom(gensym("e"));
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
    object_attr_setvalueof(e->param, gensym("parameter_longname"), 1, &name);
    object_attr_setlong(e->param, gensym("parameter_order"), 1);
    eventcontext_end();
    param_object_loadfn(e->param);
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"a", "c", "e", "d", "b"}));
    t_param_object *b = object_parameter_get_param_object(holder, gensym("b"));
    object_attr_setlong(b, gensym("parameter_order"), 8);
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"a", "c", "d", "e", "b"}));
    // Swapped in and then swapped again: the newcomer is heard as well.
    gatherAndSwap(hub);
    gatherAndSwap(hub);
    object_attr_setlong(e->param, gensym("parameter_order"), -5);
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"e", "a", "c", "d", "b"}));
}

TEST_F(ParamHubTest, EmptyHubGathersToZero)
{
    t_object *holder = patcher();
    t_param_hub *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 1));
    gatherAndSwap(hub);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("has_gathered"))), 1);
    EXPECT_EQ(param_hub_automatable_count(hub), 0);
}

TEST_F(ParamHubTest, OnlyAutomatedNumbersGetIndices)
{
    t_object *holder = patcher();
    struct Case {
        const char *name;
        long type, visibility;
        bool indexed;
    };
    const Case cases[] = {{"auto", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED, true},
                          {"stored", PARAM_TYPE_FLOAT, PARAM_VIS_STORED, false},
                          {"hidden", PARAM_TYPE_INT, PARAM_VIS_HIDDEN, false},
                          {"blob", PARAM_TYPE_BLOB, PARAM_VIS_AUTOMATED, false},
                          {"file", PARAM_TYPE_FILE, PARAM_VIS_AUTOMATED, false},
                          {"enum", PARAM_TYPE_ENUM, PARAM_VIS_AUTOMATED, true}};
    std::vector<TestOwner *> owners;
    for (const Case &c : cases) {
        TestOwner *o = named(holder, c.name, 0);
        object_attr_setlong(o->param, gensym("parameter_type"), c.type);
        object_attr_setlong(o->param, gensym("parameter_invisible"), c.visibility);
        owners.push_back(o);
    }
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    EXPECT_EQ(param_hub_automatable_count(hub), 2);
    for (size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(owners[i]->param->index >= 0, cases[i].indexed) << cases[i].name;

    // A parameter added after the swap is listed without an index; the count waits for a swap.
    TestOwner *late = named(holder, "late", 0);
    EXPECT_EQ(late->param->index, -1);
    EXPECT_EQ(param_hub_parameter_count(hub), 7);
    EXPECT_EQ(param_hub_automatable_count(hub), 2);
    object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
    EXPECT_EQ(param_hub_automatable_count(hub), 2); // the host still sees the last complete set
    object_method(hub, gensym("swap"));
    EXPECT_EQ(param_hub_automatable_count(hub), 3);
}

TEST_F(ParamHubTest, DeletedOwnerIsPrunedFromItsSlot)
{
    t_object *holder = patcher();
    TestOwner *keep = named(holder, "keep", 0);
    TestOwner *gone = named(holder, "gone", 1);
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    ASSERT_EQ(gone->param->index, 1);
    t_param_object *p = gone->param;
    // The owner goes; its parameter stays behind as bogus until the next prune.
    gone->param = nullptr;
    made_.erase(std::find(made_.begin(), made_.end(), &gone->ob));
    object_free(gone);
    EXPECT_EQ(p->bogus, 2);
    EXPECT_EQ(param_hub_parameter_at(hub, 1), p);
    object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
    EXPECT_EQ(param_hub_parameter_at(hub, 1), nullptr);
    EXPECT_EQ(param_hub_automatable_count(hub), 2);
    object_method(hub, gensym("swap"));
    EXPECT_EQ(param_hub_automatable_count(hub), 1);
    EXPECT_EQ(param_hub_parameter_at(hub, 0), keep->param);
}

TEST_F(ParamHubTest, FreedParameterLeavesTheHub)
{
    t_object *holder = patcher();
    named(holder, "one", 0);
    TestOwner *two = named(holder, "two", 1);
    t_param_hub *hub = hubOf(holder);
    gatherAndSwap(hub);
    object_free(two->param);
    two->param = nullptr;
    EXPECT_EQ(listed(hub), (std::vector<std::string>{"one"}));
    EXPECT_EQ(param_hub_parameter_at(hub, 1), nullptr);
    EXPECT_EQ(object_parameter_get_param_object(holder, gensym("two")), nullptr);
}

/* A newcomer looks for a namesake in the list; a listed parameter renamed since it was listed
   is found under its new name, and one that left is not found at all. */
TEST_F(ParamHubTest, NewcomerMeetsListedNamesakeUnderItsCurrentName)
{
    const std::string replaced = "attempting to replace a non-bogus object in param_hub_add_parameter!";
    struct Case {
        const char *renameTo; // a's new long name (set outside a load)
        const char *newcomer;
        bool replacesA;
    };
    for (const Case &c : {Case{"c", "c", true}, Case{"d", "a", false}}) {
        SCOPED_TRACE(c.newcomer);
        t_object *holder = patcher();
        TestOwner *a = named(holder, "a", 0);
        named(holder, "b", 0);
        t_param_hub *hub = hubOf(holder);
        t_atom name = zov::symbolAtom(gensym(c.renameTo));
        object_attr_setvalueof(a->param, gensym("parameter_longname"), 1, &name);
        const size_t before = consoleTexts().size();
        TestOwner *n = loadedOwner(holder, c.newcomer);
        const std::vector<std::string> lines = consoleTexts();
        const bool said = std::find(lines.begin() + static_cast<long>(before), lines.end(), replaced) != lines.end();
        EXPECT_EQ(said, c.replacesA);
        bool aListed = false, nListed = false;
        for (long i = 0; i < param_hub_parameter_count(hub); ++i) {
            aListed = aListed || param_hub_parameter_in_list(hub, i) == a->param;
            nListed = nListed || param_hub_parameter_in_list(hub, i) == n->param;
        }
        EXPECT_TRUE(nListed);
        EXPECT_EQ(aListed, !c.replacesA);
    }
}

/* When the holder goes, the hub frees the parameters its list still holds: those whose owners
   went before (bogus, freed with the name table) and those whose owners go with the patcher's
   boxes after the name table has gone (modelled by an owner that leaves its parameter to the
   hub and is freed after the patcher). */
TEST_F(ParamHubTest, HolderGoingFreesTheParametersOfItsList)
{
    for (bool ownerGoesFirst : {true, false}) {
        SCOPED_TRACE(ownerGoesFirst);
        t_object *holder = &newPatcher()->ob;
        TestOwner *o = newOwner(holder);
        param_object_loadfn(o->param);
        t_param_object *p = o->param;
        o->param = nullptr; // the owner leaves its parameter to the hub, as a box does
        ASSERT_NE(hubOf(holder), nullptr);
        if (ownerGoesFirst) {
            object_free(&o->ob);
            ASSERT_EQ(p->bogus, 2);
        }
        ASSERT_TRUE(zov::live_object_contains(p));
        object_free(holder);
        EXPECT_FALSE(zov::live_object_contains(p));
        if (!ownerGoesFirst)
            object_free(&o->ob);
    }
}

TEST_F(ParamHubTest, RenamedParameterFreedLeavesTheNameTable)
{
    t_object *holder = patcher();
    TestOwner *o = named(holder, "a", 0);
    t_atom name = zov::symbolAtom(gensym("z"));
    object_attr_setvalueof(o->param, gensym("parameter_longname"), 1, &name); // not registered again yet
    auto *table = static_cast<t_hashtab *>(
        object_findregistered(gensym("parameter"), param_object_patcher_to_hashtab_name(holder)));
    ASSERT_NE(table, nullptr);
    t_object *found = nullptr;
    ASSERT_EQ(hashtab_lookup(table, gensym("a"), &found), ZOV_ERR_NONE);
    ASSERT_EQ(found, reinterpret_cast<t_object *>(o->param));
    object_free(o->param);
    o->param = nullptr;
    found = nullptr;
    EXPECT_NE(hashtab_lookup(table, gensym("a"), &found), ZOV_ERR_NONE);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ParamHubTest, TesterWithoutHubSaysSo)
{
    t_object *holder = patcher();
    t_object *tester = static_cast<t_object *>(object_new(gensym("box"), gensym("param_tester")));
    ASSERT_NE(tester, nullptr);
    made_.push_back(tester);
    EXPECT_NE(object_attr_get(tester, gensym("parameter_enable")), nullptr);
    object_obex_store(tester, gensym("#P"), holder);
    // No hub yet: the message reaches no hub and makes none.
    object_method(tester, gensym("gather"));
    EXPECT_EQ(parameter_get_hub_for_patcher(holder, 0), nullptr);
    t_param_hub *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 1));
    object_method(tester, gensym("gather"));
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("has_gathered"))), 1);

    // Its value is any atoms, kept as a copy.
    object_attr_setlong(tester, gensym("parameter_enable"), 1);
    long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, "1 two 3.5");
    object_setvalueof(tester, ac, av);
    sysmem_freeptr(av);
    ac = 0;
    av = nullptr;
    ASSERT_EQ(object_getvalueof(tester, &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av + 1), gensym("two"));
    sysmem_freeptr(av);
    object_attr_setlong(tester, gensym("parameter_enable"), 0);
}

} // namespace
} // namespace zovtest

namespace zovtest {
namespace {

class ParamRemotes : public ParamHubTest {};

TEST_F(ParamRemotes, NumberedByLastIndexWithNegativesLast)
{
    t_object *holder = patcher();
    t_param_hub *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 1));
    t_object *one = newRemote(holder, 1), *zero = newRemote(holder, 0), *none = newRemote(holder, -1);
    made_.push_back(one);
    made_.push_back(zero);
    made_.push_back(none);
    long count = 0;
    object_method(hub, gensym("getremotecount"), &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(remoteIndices(zero).back(), 0);
    EXPECT_EQ(remoteIndices(one).back(), 1);
    EXPECT_EQ(remoteIndices(none).back(), 2);
    object_method(hub, gensym("resendremotes"));
    EXPECT_EQ(remoteRelinks(one), 1);
    long index = 7;
    object_method(hub, gensym("getremoteindex"), gensym("no::such::box"), &index);
    EXPECT_EQ(index, -1);
    // A restore of a dictionary with paths that resolve to nothing renumbers what there is.
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("missing"), 5);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreremotesfromdictionary"), d)), 0);
    EXPECT_EQ(remoteIndices(none).back(), 2);
    object_free(d);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreremotesfromjson"), "[]")), -1);
    // A freed remote leaves its slot (and its holder's table).
    made_.erase(std::find(made_.begin(), made_.end(), one));
    object_free(one);
    object_method(hub, gensym("resendremotes"));
    EXPECT_EQ(remoteRelinks(zero), 2);
}

} // namespace
} // namespace zovtest
