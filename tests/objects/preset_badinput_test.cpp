/* The preset box against damaged slot data, out-of-range numbers and recalled messages that
   free or change what the recall walks. Meant to run under the address and undefined-behaviour
   sanitizers: each case must end without a fault, a hang or a leak. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/presettest.h"
#include "testconsole.h"

namespace {

using zovtest::dialBox;
using zovtest::objectBox;
using zovtest::presetBox;
using Lines = std::vector<std::string>;

// made() builds a patcher and load() puts slot text into its preset box. p_ is overwritten by each
// made(), so a loop over cases frees the previous patcher itself.
class PresetBadInput : public zovtest::PresetTest {
protected:
    t_jpreset *made()
    {
        p_ = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + objectBox("a1", "presettest_actor") + "," +
                       dialBox("d2", 2));
        return presetOf(p_);
    }
    /* Loads "preset_data" from JSON text (the value of the key), as a document would. */
    static void load(t_jpreset *x, const std::string &entries)
    {
        // Text that does not parse gives no dictionary, and the box then keeps the slots it had.
        t_dictionary *d = dictionary_fromjson((R"({"preset_data": )" + entries + "}").c_str());
        if (!d)
            return;
        long ac = 0;
        t_atom *av = nullptr;
        // av comes from the lookup in d and is not freed here, so the attribute is set while d is
        // still alive.
        if (dictionary_getatoms(d, gensym("preset_data"), &ac, &av) == ZOV_ERR_NONE)
            object_attr_setvalueof(x, gensym("preset_data"), ac, av);
        object_free(d);
    }
    t_jpatcher *p_ = nullptr;
};

TEST_F(PresetBadInput, DamagedSlotDataLoadsRecallsAndSavesSafely)
{
    // A record starts with its length, which counts itself. Here the length 100000 is followed by
    // 100000 ones, 100001 atoms in total, so the record fits with one atom left over, but its
    // target and selector are numbers.
    std::string many = "[100000";
    for (int i = 0; i < 100000; ++i)
        many += ", 1";
    many += "]";
    struct Case {
        const char *name;
        std::string entries;
        Lines recalled; /* what "int 1" then sends */
    };
    // A good record is length, target, class, selector and arguments: [5, "d1", "presettest_dial",
    // "int", 1] is five atoms. A bad target with a usable length is stepped over, so the record
    // after the dictionaries is still sent. A bad length ends the walk: with an L of 3 the
    // well-formed d2 record behind it is not reached, while a record ahead of the bad one has
    // already gone out ("d1 int 6").
    const std::vector<Case> cases = {
        {"not a list", "7", {}},
        {"not dictionaries", R"([1, "two", 3.5, [4]])", {}},
        {"number NaN and huge", R"([{"number": 1e400, "data": [5, "d1", "presettest_dial", "int", 1]},)"
                                R"( {"number": 4611686018427387904, "data": [5, "d1", "presettest_dial", "int", 1]}])",
         {}},
        {"data holding dictionaries", R"([{"number": 1, "data": [5, {"a": 1}, "presettest_dial", "int", {"b": 2},)"
                                      R"( 5, "d1", "presettest_dial", "int", 4]}])",
         {"d1 int 4"}},
        {"a hundred thousand atoms", R"([{"number": 1, "data": )" + many + "}]", {}},
        {"L of 0", R"([{"number": 1, "data": [0, "d1", "presettest_dial", "int", 1]}])", {}},
        {"L of -1", R"([{"number": 1, "data": [-1, "d1", "presettest_dial", "int", 1]}])", {}},
        {"L of 2^62", R"([{"number": 1, "data": [4611686018427387904, "d1", "presettest_dial", "int", 1]}])", {}},
        {"L as a float", R"([{"number": 1, "data": [5.0, "d1", "presettest_dial", "int", 1]}])", {}},
        {"L past the end after a good record",
         R"([{"number": 1, "data": [5, "d1", "presettest_dial", "int", 6, 9, "d2", "presettest_dial", "int"]}])",
         {"d1 int 6"}},
        {"L of 3", R"([{"number": 1, "data": [3, "d1", "presettest_dial", 5, "d2", "presettest_dial", "int", 1]}])", {}},
        {"target a number", R"([{"number": 1, "data": [5, 7, "presettest_dial", "int", 1]}])", {}},
        {"selector a number", R"([{"number": 1, "data": [5, "d1", "presettest_dial", 3, 1]}])", {}},
        {"duplicate numbers: the last wins",
         R"([{"number": 1, "data": [5, "d1", "presettest_dial", "int", 1]},)"
         R"( {"number": 1, "data": [5, "d2", "presettest_dial", "int", 2]}])",
         {"d2 int 2"}},
    };
    for (const Case &c : cases) {
        t_jpreset *x = made();
        load(x, c.entries);
        object_method(x, gensym("loadbang"));
        // log() hands over the lines heard so far and empties them, so the comparison below sees
        // the recall alone.
        log();
        send(x, "int 1");
        Lines heard = log();
        EXPECT_EQ(heard, c.recalled) << c.name;
        const std::string saved = savedJson(x);
        // The closing quote is part of the search, so the key of {"a": 1} would be found but an id
        // such as "a1" is not.
        EXPECT_EQ(saved.find("\"a\""), std::string::npos) << c.name; /* no object reaches a file */
        freePatcher(p_);
    }
}

TEST_F(PresetBadInput, NumbersOutOfRangeChangeNothing)
{
    t_jpreset *x = made();
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {std::nan(""), inf, -inf, 1e300, -1e300, -2.0, 2049.0}) {
        // The values go in as atoms rather than as message text, so NaN and the infinities reach
        // the box as they are.
        t_atom a = zov::floatAtom(v);
        for (const char *m : {"store", "clear", "int", "float"})
            object_method_typed(x, gensym(m), 1, &a, nullptr);
    }
    // The two ends of the integer range: the smallest has no positive counterpart, so negating it
    // or taking one from it would overflow.
    t_atom big = zov::longAtom(std::numeric_limits<t_atom_long>::max());
    t_atom small = zov::longAtom(std::numeric_limits<t_atom_long>::min());
    for (const char *m : {"store", "clear", "int"}) {
        object_method_typed(x, gensym(m), 1, &big, nullptr);
        object_method_typed(x, gensym(m), 1, &small, nullptr);
    }
    EXPECT_LE(linklist_getsize(x->p_slots), 1); /* NaN is 0: the current slot, 1 */
    EXPECT_EQ(log(), Lines{});
}

TEST_F(PresetBadInput, RecalledMessagesThatFreeOrChangeTheWalk)
{
    // The actor sits between the two dials, so its action runs with one record sent and one still
    // to come.
    const std::string slot = R"([{"number": 1, "data": [5, "d1", "presettest_dial", "int", 11, 5, "a1", "presettest_actor", "go", 1,)"
                             R"( 5, "d2", "presettest_dial", "int", 22]}])";
    struct Case {
        const char *name;
        std::function<void(t_jpreset *, t_jpatcher *)> act;
        Lines heard;
    };
    // d2 still hears 22 after the slot is cleared or reloaded, so a recall must go on with the
    // records it began with. The nested "int 1" adds no line because the slot has just been
    // cleared. Once d2 or the preset is freed, the actor's line is the last.
    const std::vector<Case> cases = {
        {"stores, clears and recalls the preset", [](t_jpreset *x, t_jpatcher *) {
             send(x, "store 1");
             send(x, "clear 1");
             send(x, "clearall");
             send(x, "int 1");
         },
         {"d1 int 11", "a1 go", "d2 int 22"}},
        {"frees another target", [](t_jpreset *, t_jpatcher *p) { object_free(boxOf(p, "d2")); },
         {"d1 int 11", "a1 go"}},
        {"frees the preset", [](t_jpreset *x, t_jpatcher *) { object_free(x); }, {"d1 int 11", "a1 go"}},
        {"loads new data into the slot", [](t_jpreset *x, t_jpatcher *) {
             load(x, R"([{"number": 1, "data": [5, "d1", "presettest_dial", "int", 99]}])");
         },
         {"d1 int 11", "a1 go", "d2 int 22"}},
    };
    for (const Case &c : cases) {
        t_jpreset *x = made();
        load(x, slot);
        object_method(x, gensym("loadbang"));
        t_jpatcher *p = p_;
        bool fired = false;
        // std::exchange returns the old value, so the action runs on the actor's first message
        // only. The lambda refers to this round's locals, and the next round installs its own
        // before recalling.
        zovtest::actorAction() = [&](t_object *) {
            if (!std::exchange(fired, true))
                c.act(x, p);
        };
        send(x, "int 1");
        EXPECT_EQ(log(), c.heard) << c.name;
        freePatcher(p_);
    }
}

TEST_F(PresetBadInput, RecalledMessageThatFreesThePatcher)
{
    t_jpreset *x = made();
    load(x, R"([{"number": 1, "data": [5, "a1", "presettest_actor", "go", 1, 5, "d2", "presettest_dial", "int", 22]}])");
    // p_ is not freed again at the end: the action frees the patcher, and with it the preset in
    // mid-recall and the d2 box that the next record names.
    t_jpatcher *p = p_;
    bool fired = false;
    zovtest::actorAction() = [&](t_object *) {
        if (!std::exchange(fired, true))
            freePatcher(p);
    };
    send(x, "int 1");
    EXPECT_EQ(log(), Lines{"a1 go"});
}

} // namespace
