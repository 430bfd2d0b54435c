/* Registration at load: unique long names, the scripting name or a unique box name for an
   empty long name, the hub's remembered descriptions, the takeover of bogus parameters, the
   read-only copy of parameters inside abstractions and the initial value per host device. */
#include <algorithm>
#include <string>

#include "box/boxaccessors.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/objectstore.h"
#include "paramtest.h"

#include "editing/editingstartup.h"
#include "parameters/parameters.h"
#include "patcher/boxpaths.h"
#include "patcher/controllerseam.h"
#include "patcher/patcherboxes.h"
#include "patcher/oldtexttest.h"
#include "patcher/patchernames.h"

namespace zovtest {
namespace {

// Loads test owners into patchers through param_object_loadfn and checks the names, order, values
// and flags that their parameters end up with. The fixture splits a load in two: named() sets a
// long name as a loading box would, and the test then calls param_object_loadfn itself, so it can
// change the parameter or fill the hub in between. nested() supplies boxes whose paths key the
// hub's saved descriptions, and remove() produces the orphaned parameters that a later owner can
// take over. What one load leaves in the patcher's name table and hub decides the outcome of the
// next, so the order of loads matters within a patcher.
class ParamLoad : public ParamTest {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one in ParamTest, and the test framework calls just the
        // hiding one, so the base setup has to be called by hand.
        ParamTest::SetUpTestSuite();
        startOldTextLayers();
    }
    // Needs an owner that still has its parameter, so it must not be called on one that went
    // through remove().
    std::string nameOf(TestOwner *o) { return o->param->longname->s_name; }
    /* An owner whose long name came with its box, as while a patcher loads. */
    TestOwner *named(t_object *holder, t_object *box, const char *name)
    {
        TestOwner *o = owner(holder, box);
        t_atom a = zov::symbolAtom(gensym(name));
        // The context must be open while the name is set: it makes the set part of a load.
        // ReplacedOwnerPassesItsNameButNotItsSettings sets the name outside a load instead, and
        // runs the queues before it reads the result.
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
        object_attr_setvalueof(o->param, gensym("parameter_longname"), 1, &a);
        eventcontext_end();
        // The parameter is not loaded yet; the caller still has to call param_object_loadfn.
        return o;
    }
    /* The owner leaves; its parameter stays behind in the hub's tables. */
    void remove(TestOwner *o)
    {
        // Clearing the owner's field before the free leaves the parameter to the hub, and p keeps
        // it reachable once o is gone.
        t_param_object *p = o->param;
        o->param = nullptr;
        // The owner must be one that made_ lists, since erasing end() is undefined. The entry goes
        // before the free so that made_ keeps no pointer to a freed object.
        made_.erase(std::find(made_.begin(), made_.end(), &o->ob));
        object_free(o);
        // A failed ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_EQ(p->owner, nullptr);
    }
    /* A patcher with named boxes: "top" (p) holds "mid" (p) holds the box "leaf". */
    t_jpatcher *nested()
    {
        t_jpatcher *p = reinterpret_cast<t_jpatcher *>(patcher());
        // The text reads from the inside out. The first pop closes the innermost patcher, which
        // becomes the box "mid"; the second closes the one around it, which becomes "top". An
        // objectname line names the box made just before it. The last box, "plain", lies directly
        // in p and serves the tests that need a box path at the top level.
        pasteText(p,
                  "#N vpatcher 0 0 10 10; #N vpatcher 0 0 10 10; #P newex 0 0 60 196617 oldthing; #P objectname leaf;"
                  " #P pop; #P newobj 0 0 40 196617 p; #P objectname mid; #P pop; #P newobj 0 0 40 196617 p;"
                  " #P objectname top; #P newex 0 0 60 196617 oldthing; #P objectname plain;",
                  false);
        return p;
    }
    t_jpatcher *inner(t_jpatcher *p, const char *name)
    {
        // The named box must hold a patcher, as the cast is unchecked. It looks one level down, so
        // reaching "mid" takes two calls: inner(p, "top"), then inner(top, "mid").
        return reinterpret_cast<t_jpatcher *>(jbox_get_object(jpatcher_getnamedbox(p, gensym(name))));
    }
};

TEST_F(ParamLoad, DuplicateNamesTakeTheFirstFreeSuffix)
{
    // The number chosen is not simply the lowest free one: beside "dial" and "dial[2]" a new
    // "dial" becomes "dial[3]", yet beside "dial" and "dial[5]" it becomes "dial[1]". A suffix
    // already in the added name is dropped first, so a second "dial[4]" gives "dial[1]" and not
    // "dial[4][1]". The last row does the same with a number too large for 64 bits.
    const struct {
        std::vector<const char *> present;
        const char *added, *expected;
    } cases[] = {
        {{}, "dial", "dial"},
        {{"dial"}, "dial", "dial[1]"},
        {{"dial", "dial[1]"}, "dial", "dial[2]"},
        {{"dial", "dial[2]"}, "dial", "dial[3]"},
        {{"dial", "dial[5]"}, "dial", "dial[1]"},
        {{"dial[4]"}, "dial[4]", "dial[1]"},
        {{"dial[99999999999999999999]"}, "dial[99999999999999999999]", "dial[1]"},
    };
    for (const auto &c : cases) {
        t_object *holder = patcher();
        // Asserts that the names already present load unchanged, since a suffix added here would
        // make the row test something else.
        for (const char *name : c.present)
            ASSERT_EQ(nameOf(loadedOwner(holder, name)), name);
        TestOwner *o = loadedOwner(holder, c.added);
        EXPECT_EQ(nameOf(o), c.expected) << c.added << " after " << c.present.size();
        EXPECT_EQ(o->param->ready, 1);
    }
}

TEST_F(ParamLoad, ThreeDialsInOnePatcher)
{
    t_object *holder = patcher();
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i)
        got.push_back(nameOf(loadedOwner(holder, "dial")));
    EXPECT_EQ(got, (std::vector<std::string>{"dial", "dial[1]", "dial[2]"}));
    // The table is registered under a name derived from the patcher. Three entries show that the
    // suffixed names are registered themselves, not just written to the parameters.
    t_object *table = static_cast<t_object *>(
        object_findregistered(gensym("parameter"), param_object_patcher_to_hashtab_name(holder)));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hashtab_getsize(reinterpret_cast<t_hashtab *>(table)), 3);
}

TEST_F(ParamLoad, SuffixesGoOnPastOneDigit)
{
    t_object *holder = patcher();
    std::vector<std::string> got, expected{"dial"};
    for (int i = 0; i < 12; ++i)
        got.push_back(nameOf(loadedOwner(holder, "dial")));
    // The first owner takes no suffix, so twelve owners end at "dial[11]", past the step from [9]
    // to [10].
    for (int i = 1; i < 12; ++i)
        expected.push_back("dial[" + std::to_string(i) + "]");
    EXPECT_EQ(got, expected);
}

TEST_F(ParamLoad, LongNamesAreCutOnACharacterBoundary)
{
    t_object *holder = patcher();
    // The whole name is 10001 bytes, with the two-byte character last, so a cut after 10000 bytes
    // would split it. For the duplicate, the base is cut to 255 bytes before "[1]" is added, which
    // makes 258.
    std::string longName(9999, 'a');
    longName += "\xc3\xa9"; // ends on a two-byte character
    loadedOwner(holder, longName.c_str());
    TestOwner *second = loadedOwner(holder, longName.c_str());
    const std::string got = nameOf(second);
    EXPECT_EQ(got, std::string(255, 'a') + "[1]");
}

TEST_F(ParamLoad, EmptyLongNameTakesAUniqueNameFromTheClassOrTheBox)
{
    t_jpatcher *p = nested();
    // No box is given here, so the name comes from the class.
    TestOwner *plain = loadedOwner(&p->ob);
    EXPECT_EQ(nameOf(plain), "paramtestowner");
    TestOwner *second = loadedOwner(&p->ob);
    EXPECT_EQ(nameOf(second), "paramtestowner[1]");

    TestOwner *boxed = owner(&p->ob, jpatcher_getnamedbox(p, gensym("plain")));
    param_object_loadfn(boxed->param);
    EXPECT_EQ(nameOf(boxed), "plain");
}

TEST_F(ParamLoad, SavedDescriptionsGiveNamesOrderAndValue)
{
    // The atoms are read by position: long name, short name, order, value. A missing short name
    // repeats the long one, and a missing order or value gives 0. An entry of five atoms yields
    // its long name and nothing more.
    const struct {
        std::vector<t_atom> entry;
        const char *longname, *shortname;
        t_atom_long order;
        double value;
    } cases[] = {
        {{zov::symbolAtom(gensym("cut"))}, "cut", "cut", 0, 0},
        {{zov::symbolAtom(gensym("cut")), zov::symbolAtom(gensym("c"))}, "cut", "c", 0, 0},
        {{zov::symbolAtom(gensym("cut")), zov::symbolAtom(gensym("c")), zov::longAtom(4)}, "cut", "c", 4, 0},
        {{zov::symbolAtom(gensym("cut")), zov::symbolAtom(gensym("c")), zov::longAtom(4), zov::floatAtom(33)},
         "cut",
         "c",
         4,
         33},
        {{zov::symbolAtom(gensym("cut")), zov::symbolAtom(gensym("c")), zov::longAtom(4), zov::floatAtom(33),
          zov::longAtom(1)},
         "cut",
         "cut",
         0,
         0},
    };
    for (const auto &c : cases) {
        t_jpatcher *p = nested();
        t_object *box = jpatcher_getnamedbox(p, gensym("plain"));
        t_dictionary *saved = dictionary_new();
        dictionary_appendatoms(saved, jbox_get_boxpath(box), static_cast<long>(c.entry.size()),
                               const_cast<t_atom *>(c.entry.data()));
        // The 1 makes the hub if there is none; no parameter has loaded into p yet, and the
        // descriptions must be in the hub before one does.
        t_object *hub = parameter_get_hub_for_patcher(&p->ob, 1);
        object_method(hub, gensym("restorefromdictionary"), saved);
        // Freed before the owner loads, so what the load finds must be held by the hub itself.
        object_free(saved);
        // "knob" is the name that came with the box; the saved entry for the same box path
        // overrides it.
        TestOwner *o = named(&p->ob, box, "knob");
        param_object_loadfn(o->param);
        EXPECT_EQ(nameOf(o), c.longname) << c.entry.size();
        EXPECT_STREQ(o->param->shortname->s_name, c.shortname) << c.entry.size();
        EXPECT_EQ(o->param->order, c.order) << c.entry.size();
        EXPECT_EQ(o->value, c.value) << c.entry.size();
        // Each saved entry is used once.
        TestOwner *again = named(&p->ob, box, "knob");
        param_object_loadfn(again->param);
        EXPECT_EQ(nameOf(again), "knob");
    }
}

TEST_F(ParamLoad, SavingWritesTheRegisteredDescriptions)
{
    t_jpatcher *p = nested();
    t_object *box = jpatcher_getnamedbox(p, gensym("plain"));
    TestOwner *o = named(&p->ob, box, "cut");
    o->param->order = 2;
    param_object_loadfn(o->param);
    t_dictionary *d = dictionary_new();
    // The 0 asks for an existing hub without making one, so this relies on the load above.
    object_method(parameter_get_hub_for_patcher(&p->ob, 0), gensym("appendtodictionary"), d);
    t_object *parameters = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("parameters"), &parameters), ZOV_ERR_NONE);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(parameters), jbox_get_boxpath(box), &ac, &av),
              ZOV_ERR_NONE);
    // No value is written, although a restore accepts one as a fourth atom. The short name repeats
    // the long one because none was set.
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av), gensym("cut"));
    EXPECT_EQ(atom_getsym(av + 1), gensym("cut"));
    EXPECT_EQ(atom_getlong(av + 2), 2);
    object_free(d);
}

TEST_F(ParamLoad, CachedValueWinsOverTheInitialValue)
{
    t_jpatcher *p = nested();
    t_object *box = jpatcher_getnamedbox(p, gensym("plain"));
    t_dictionary *saved = dictionary_new();
    t_atom entry[4] = {zov::symbolAtom(gensym("cut")), zov::symbolAtom(gensym("c")), zov::longAtom(1),
                       zov::floatAtom(12)};
    dictionary_appendatoms(saved, jbox_get_boxpath(box), 4, entry);
    object_method(parameter_get_hub_for_patcher(&p->ob, 1), gensym("restorefromdictionary"), saved);
    object_free(saved);
    TestOwner *o = named(&p->ob, box, "knob");
    t_atom initial = zov::floatAtom(99);
    object_attr_setvalueof(o->param, gensym("parameter_initial"), 1, &initial);
    o->param->initial_enable = 1;
    param_object_loadfn(o->param);
    // 12 is the saved value, and it stands although 99 was enabled as the initial value before the
    // load. The count below also catches a set that is dropped or added while the final value
    // stays right.
    EXPECT_EQ(o->value, 12);
    EXPECT_EQ(setCount(o), 2);
}

TEST_F(ParamLoad, InitialValueDependsOnTheDevice)
{
    // The first two rows differ just in the device, the last two just in which device it is. So a
    // hidden parameter gets its initial value under "uvraowner" but not under
    // "zovtilde_plugdevice".
    const struct {
        const char *device;
        char invisible;
        bool applied;
    } cases[] = {
        {nullptr, PARAM_VIS_AUTOMATED, true},
        {"zfu_device", PARAM_VIS_AUTOMATED, false},
        {"uvraowner", PARAM_VIS_HIDDEN, true},
        {"zovtilde_plugdevice", PARAM_VIS_HIDDEN, false},
    };
    for (const auto &c : cases) {
        t_object *holder = patcher();
        t_object *device = c.device ? newDevice(c.device) : nullptr;
        if (device)
            attachDevice(holder, device);
        TestOwner *o = named(holder, nullptr, "vol");
        t_atom initial = zov::floatAtom(64);
        object_attr_setvalueof(o->param, gensym("parameter_initial"), 1, &initial);
        o->param->initial_enable = 1;
        o->param->invisible = c.invisible;
        param_object_loadfn(o->param);
        EXPECT_EQ(o->value == 64, c.applied) << (c.device ? c.device : "no device");
        // The holder's entry is removed before the device is freed, because the patcher is not
        // freed here and would keep a dangling pointer.
        object_obex_chuck(holder, gensym("##plugdevice##"));
        if (device)
            object_free(device);
    }
}

TEST_F(ParamLoad, DeletedOwnerIsTakenOverWithItsSettings)
{
    t_object *holder = patcher();
    TestOwner *first = loadedOwner(holder, "dial");
    t_atom range[2] = {zov::floatAtom(0), zov::floatAtom(50)};
    object_attr_setvalueof(first->param, gensym("parameter_range"), 2, range);
    t_param_object *old = first->param;
    remove(first);
    EXPECT_EQ(old->bogus, 2);

    // The orphan does not count as a duplicate: the newcomer becomes "dial", not "dial[1]", and
    // takes the upper limit of 50 along.
    TestOwner *next = loadedOwner(holder, "dial");
    EXPECT_EQ(nameOf(next), "dial");
    EXPECT_EQ(next->param->mmax, 50);
    EXPECT_EQ(next->param->bogus, 0);
    t_object *stored = nullptr;
    object_obex_lookup(&next->ob, gensym("_parameter"), &stored);
    // The owner's field and its stored "_parameter" entry must name the same object after a
    // takeover.
    EXPECT_EQ(stored, reinterpret_cast<t_object *>(next->param));
}

TEST_F(ParamLoad, ReplacedOwnerPassesItsNameButNotItsSettings)
{
    zov::editing::start(); // the patcher gets an editing controller, which names its transactions
    t_object *holder = patcher();
    TestOwner *first = loadedOwner(holder, "dial");
    t_atom range[2] = {zov::floatAtom(0), zov::floatAtom(50)};
    object_attr_setvalueof(first->param, gensym("parameter_range"), 2, range);
    t_object *controller = jpatcher_get_controller(holder);
    ASSERT_NE(controller, nullptr);
    // The transaction must be open while the owner is freed: that marks the parameter 3 (replaced)
    // where a plain deletion gives 2.
    jpatchercontroller_begintransaction_localized(controller, gensym("replace"));
    t_param_object *old = first->param;
    remove(first);
    jpatchercontroller_endtransaction(controller);
    EXPECT_EQ(old->bogus, 3);

    // Loads under another name first, so the takeover happens on the later rename and not during
    // the load.
    TestOwner *next = loadedOwner(holder, "dial[7]");
    t_atom name = zov::symbolAtom(gensym("dial"));
    object_attr_setvalueof(next->param, gensym("parameter_longname"), 1, &name);
    runQueues();
    EXPECT_EQ(nameOf(next), "dial");
    // 127 is the limit of a fresh owner; the 50 set on the old parameter is not passed on.
    EXPECT_EQ(next->param->mmax, 127);
}

TEST_F(ParamLoad, ParametersInsideAbstractionsAreReadOnly)
{
    t_jpatcher *p = nested();
    t_jpatcher *top = inner(p, "top");
    t_jpatcher *mid = inner(top, "mid");
    ASSERT_NE(mid, nullptr);
    TestOwner *o = owner(&mid->ob, jpatcher_getnamedbox(mid, gensym("leaf")));
    // Nesting alone does not make a parameter read-only.
    EXPECT_EQ(param_object_determine_readonly(o->param), 0);
    top->filename = gensym("abstraction.zovpat"); // as if top came from its own file
    top->vol = 0;
    ASSERT_STRNE(object_attr_getsym(top, gensym("filepath"))->s_name, "");
    // The file belongs to top, while the parameter sits one patcher further in, in mid, so the
    // answer depends on the enclosing patchers and not just the nearest one.
    EXPECT_EQ(param_object_determine_readonly(o->param), 1);
    TestOwner *outside = owner(&p->ob, jpatcher_getnamedbox(p, gensym("plain")));
    EXPECT_EQ(param_object_determine_readonly(outside->param), 0);
}

TEST_F(ParamLoad, ReadOnlyCopiesTakeOnlyNamesAndAssignments)
{
    TestOwner *a = owner();
    TestOwner *b = owner();
    t_param_object *from = a->param, *to = b->param;
    from->longname = gensym("cut");
    from->order = 3;
    from->assign_midi = gensym("CC 7");
    from->mmax = 50;
    from->steps = 9;
    from->readonly = 1;
    // The source's readonly flag decides how much is copied. While it is set, the target keeps its
    // own limit of 127 and its 0 steps; once it is cleared, the same call brings over 50 and 9.
    param_object_copy(from, to);
    EXPECT_STREQ(to->longname->s_name, "cut");
    EXPECT_EQ(to->order, 3);
    EXPECT_STREQ(to->assign_midi->s_name, "CC 7");
    EXPECT_EQ(to->mmax, 127);
    EXPECT_EQ(to->steps, 0);
    EXPECT_EQ(to->ready, 1);
    from->readonly = 0;
    param_object_copy(from, to);
    EXPECT_EQ(to->mmax, 50);
    EXPECT_EQ(to->steps, 9);
}

} // namespace
} // namespace zovtest
