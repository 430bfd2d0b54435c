/*
 * Drives a patcher's editing messages (connect, disconnect, remove, replace and newpatchline) and
 * checks what they leave behind. Tests lay out boxes with the CordTest fixture, pass atoms either
 * through the message table or straight to the function, then judge the outcome by the error code,
 * the cord count, the boxes that hear a fired outlet and the port queries. A box is named in the
 * atoms by its place in the list, newest first, by its id or by the object itself, depending on
 * the message. Replacing a box puts another object in its place, so tests look the box up again by
 * id or name afterwards.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "cordtest.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "box/boxports.h"
#include "box/jbox.h"
#include "box/objectbox.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "testatoms.h"

namespace {

using zovtest::CordTest;
using zovtest::Line;
using zovtest::longAtom;
using zovtest::objectAtom;
using zovtest::symbolAtom;

/* A patcher message with its atoms, through the class's message table. */
t_zov_err send(t_jpatcher *p, const char *message, std::vector<t_atom> atoms)
{
    // The method table deals in pointer-sized values, so the atom count goes in as a pointer and
    // the error code comes back as one. The cast through intptr_t is needed because a pointer
    // cannot be cast straight to a narrower type.
    return static_cast<t_zov_err>(reinterpret_cast<intptr_t>(object_method(
        p, gensym(message), gensym(message), reinterpret_cast<void *>(atoms.size()), atoms.data())));
}

// One row of the connect table. The console lines are compared exactly, so an empty list means
// that connect must stay silent, even where it fails.
struct ConnectCase {
    const char *name;
    std::vector<t_atom> atoms; // boxes by place: 0 is "obj-3", the newest; 2 is "obj-1"
    t_zov_err result;
    std::vector<Line> console;
};

const std::vector<Line> kInvalid = {{0, "patcher: connect: invalid arguments"}};

class Connect : public CordTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(Connect, ChecksItsArgumentsAndConnects)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    boxAt("obj-3", 100, 100);
    // Drops whatever was printed while the boxes were made, so that the comparison below sees only
    // connect's own lines.
    zovtest::consoleLines();
    // A copy, since GetParam gives a const reference and jpatcher_connect is handed a plain
    // pointer to the atoms.
    ConnectCase c = GetParam();
    EXPECT_EQ(jpatcher_connect(patcher, gensym("connect"), static_cast<long>(c.atoms.size()), c.atoms.data()),
              c.result);
    EXPECT_EQ(cordCount(), c.result == ZOV_ERR_NONE ? 1 : 0);
    EXPECT_EQ(zovtest::consoleLines(), c.console);
}

// Three kinds of failure are told apart. Atoms of the wrong number or type print "invalid
// arguments"; a well-formed index that names no box fails without a word; a missing outlet is
// reported when the cord itself is refused. IndexHuge guards against narrowing: cut to 32 bits, 1
// << 62 becomes 0, which is the index of a real box, and the connect would succeed.
INSTANTIATE_TEST_SUITE_P(
    Table, Connect,
    ::testing::Values(
        ConnectCase{"NewestToOlder", {longAtom(0), longAtom(0), longAtom(1), longAtom(0)}, ZOV_ERR_NONE, {}},
        ConnectCase{"WithColour", {longAtom(2), longAtom(1), longAtom(0), longAtom(1), longAtom(3)}, ZOV_ERR_NONE,
                    {}},
        ConnectCase{"ThreeAtoms", {longAtom(0), longAtom(0), longAtom(1)}, ZOV_ERR_GENERIC, kInvalid},
        ConnectCase{"FloatOutlet", {longAtom(0), zovtest::floatAtom(0), longAtom(1), longAtom(0)}, ZOV_ERR_GENERIC,
                    kInvalid},
        ConnectCase{"SymbolBox", {symbolAtom("obj-1"), longAtom(0), longAtom(1), longAtom(0)}, ZOV_ERR_GENERIC, kInvalid},
        ConnectCase{"SymbolFifth", {longAtom(0), longAtom(0), longAtom(1), longAtom(0), symbolAtom("red")},
                    ZOV_ERR_GENERIC, kInvalid},
        ConnectCase{"IndexPastTheList", {longAtom(3), longAtom(0), longAtom(1), longAtom(0)}, ZOV_ERR_GENERIC, {}},
        ConnectCase{"IndexNegative", {longAtom(-1), longAtom(0), longAtom(1), longAtom(0)}, ZOV_ERR_GENERIC, {}},
        ConnectCase{"IndexHuge", {longAtom(0), longAtom(0), longAtom(t_atom_long{1} << 62), longAtom(0)},
                    ZOV_ERR_GENERIC, {}},
        ConnectCase{"OutletMissing", {longAtom(0), longAtom(7), longAtom(1), longAtom(0)}, ZOV_ERR_GENERIC,
                    {{1, "patchcord outlet out of range: deleting patchcord"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Index 0 is obj-2 and index 1 is obj-1, so the cord runs from the newer box to the older. The
// repeated message is refused with an error, and obj-1 hears the fired outlet once, not twice.
TEST_F(CordTest, ConnectNeverMakesASecondCordWithTheSameEnds)
{
    t_jbox *older = boxAt("obj-1", 10, 10);
    t_jbox *newest = boxAt("obj-2", 10, 100);
    std::vector<t_atom> atoms = {longAtom(0), longAtom(0), longAtom(1), longAtom(0)};
    EXPECT_EQ(send(patcher, "connect", atoms), ZOV_ERR_NONE);
    EXPECT_EQ(send(patcher, "connect", atoms), ZOV_ERR_GENERIC);
    EXPECT_EQ(cordCount(), 1);
    EXPECT_EQ(fire(newest), std::vector<std::string>({"obj-1"}));
    EXPECT_EQ(jpatcher_getpatchline(patcher, &newest->b_ob, 0, &older->b_ob, 0), patcher->lastline);
}

TEST_F(CordTest, ConnectFifthAtomChoosesHiddenOrAPaletteColour)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    // The fifth atom -1 hides the cord and gives it no colour of its own.
    ASSERT_EQ(send(patcher, "connect", {objectAtom(a), longAtom(0), objectAtom(b), longAtom(0), longAtom(-1)}), 0);
    auto *hidden = reinterpret_cast<t_jpatchline *>(patcher->lastline);
    EXPECT_EQ(hidden->hidden, 1);
    EXPECT_EQ(hidden->hasowncolor, 0);
    // Uses port 1 on both sides, because a second cord between the same ports would be refused. A
    // positive fifth atom counts the palette from 1, so 3 has to match palette index 2 below.
    ASSERT_EQ(send(patcher, "connect", {objectAtom(a), longAtom(1), objectAtom(b), longAtom(1), longAtom(3)}), 0);
    auto *coloured = reinterpret_cast<t_jpatchline *>(patcher->lastline);
    t_jrgba palette{};
    set_jrgba_from_boxcolor_index(2, &palette);
    EXPECT_EQ(coloured->hidden, 0);
    EXPECT_EQ(coloured->color.red, palette.red);
    EXPECT_EQ(coloured->color.green, palette.green);
    EXPECT_EQ(coloured->color.blue, palette.blue);
}

TEST_F(CordTest, ObjectAtomsNameOnlyBoxesOfThisPatcher)
{
    t_jbox *here = boxAt("obj-1", 10, 10);
    t_jpatcher *other = zovtest::newPatcher();
    // This box has the same id as the one in the other patcher. A lookup that compared ids instead
    // of the object and its patcher would wrongly accept it.
    t_jbox *there = make(R"({"zovclass": "testbox", "id": "obj-1", "patching_rect": [0, 0, 40, 20]})", other);
    t_atom a = objectAtom(there), b = objectAtom(here), c = objectAtom(patcher);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &a), nullptr);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &b), &here->b_ob);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &c), nullptr);
    EXPECT_EQ(send(patcher, "connect", {objectAtom(here), longAtom(0), objectAtom(there), longAtom(0)}), -1);
    // Remove answers without an error although the atom names no box here; what counts is that the
    // other patcher still has its box.
    EXPECT_EQ(send(patcher, "remove", {objectAtom(there)}), 0);
    EXPECT_EQ(jpatcher_get_count(other), 1);
    object_free(other);
}

TEST_F(CordTest, DisconnectFreesTheMatchingCordOnly)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 1, &b->b_ob, 1, 0, 0, 0), ZOV_ERR_NONE);
    // The cases run in order on the same two cords, so the order matters. The first three are
    // malformed and the fourth names ends that no cord joins (outlet 1 to inlet 0); all must leave
    // both cords alone. The fifth frees the cord between the 0 ports, which is why the same atoms
    // fail in the sixth.
    const struct {
        std::vector<t_atom> atoms;
        t_zov_err result;
    } cases[] = {
        {{objectAtom(a), longAtom(0), objectAtom(b)}, ZOV_ERR_GENERIC},
        {{objectAtom(a), longAtom(0), objectAtom(b), zovtest::floatAtom(0)}, ZOV_ERR_GENERIC},
        {{symbolAtom("obj-1"), longAtom(0), objectAtom(b), longAtom(0)}, ZOV_ERR_GENERIC},
        {{objectAtom(a), longAtom(1), objectAtom(b), longAtom(0)}, ZOV_ERR_GENERIC},
        {{objectAtom(a), longAtom(0), objectAtom(b), longAtom(0)}, ZOV_ERR_NONE},
        {{objectAtom(a), longAtom(0), objectAtom(b), longAtom(0)}, ZOV_ERR_GENERIC},
    };
    for (const auto &c : cases)
        EXPECT_EQ(send(patcher, "disconnect", c.atoms), c.result);
    EXPECT_EQ(cordCount(), 1);
    EXPECT_TRUE(fire(a, 0).empty());
    EXPECT_EQ(fire(a, 1), std::vector<std::string>({"obj-2"}));
}

TEST_F(CordTest, APortIsConnectedExactlyWhileACordMeetsIt)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    t_jbox *c = boxAt("obj-3", 200, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 1, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 1, &c->b_ob, 1, 0, 0, 0), ZOV_ERR_NONE);
    // Both cords leave outlet 1 of a, one to inlet 0 of b and one to inlet 1 of c. The rows also
    // ask for the same index on the other side, such as outlet 0 of b, so that an inlet's cord is
    // not taken for an outlet's.
    const struct {
        t_jbox *box;
        long index;
        long isoutlet;
        long connected;
    } ports[] = {
        {a, 0, 1, 0}, {a, 1, 1, 1}, {a, 0, 0, 0}, {b, 0, 0, 1}, {b, 1, 0, 0},
        {b, 0, 1, 0}, {c, 1, 0, 1}, {c, 0, 0, 0},
    };
    for (const auto &p : ports)
        EXPECT_EQ(jbox_io_isconnected(p.box, p.index, p.isoutlet), p.connected)
            << p.box->b_id->s_name << " " << (p.isoutlet ? "outlet " : "inlet ") << p.index;
    EXPECT_EQ(send(patcher, "disconnect", {objectAtom(a), longAtom(1), objectAtom(b), longAtom(0)}), ZOV_ERR_NONE);
    EXPECT_EQ(jbox_io_isconnected(b, 0, 0), 0);
    EXPECT_EQ(jbox_io_isconnected(a, 1, 1), 1) << "the cord to obj-3 still leaves the outlet";
}

TEST_F(CordTest, ConnectedPortsOfABoxAnswerAsTheConnectionTestOfEachPort)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    t_jbox *c = boxAt("obj-3", 200, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 1, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 1, &c->b_ob, 1, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &c->b_ob, 0, &a->b_ob, 1, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 0, &b->b_ob, 1, 0, 0, 0), ZOV_ERR_NONE) << "a box into itself";
    // Holds the answer for a whole box against jbox_io_isconnected port by port. An index of -1 or
    // one past the last port has to read as not connected rather than reach outside the vectors.
    auto agree = [](t_jbox *box) {
        const zov::box::ConnectedPorts ports = zov::box::connectedPorts(box);
        EXPECT_EQ(static_cast<long>(ports.inlets.size()), jbox_numinlets(box));
        EXPECT_EQ(static_cast<long>(ports.outlets.size()), jbox_numoutlets(box));
        for (long i = 0; i < jbox_numinlets(box); ++i)
            EXPECT_EQ(ports.inlet(i), jbox_io_isconnected(box, i, 0) != 0) << box->b_id->s_name << " inlet " << i;
        for (long i = 0; i < jbox_numoutlets(box); ++i)
            EXPECT_EQ(ports.outlet(i), jbox_io_isconnected(box, i, 1) != 0) << box->b_id->s_name << " outlet " << i;
        EXPECT_FALSE(ports.inlet(-1));
        EXPECT_FALSE(ports.outlet(jbox_numoutlets(box)));
    };
    for (t_jbox *box : {a, b, c})
        agree(box);
    const zov::box::ConnectedPorts ofA = zov::box::connectedPorts(a);
    // Inlet 1 is fed by outlet 0 of c, and outlet 1 feeds b and c; the 0 ports of a stay free.
    EXPECT_EQ(ofA.inlets, std::vector<bool>({false, true}));
    EXPECT_EQ(ofA.outlets, std::vector<bool>({false, true}));
    EXPECT_EQ(send(patcher, "disconnect", {objectAtom(a), longAtom(1), objectAtom(b), longAtom(0)}), ZOV_ERR_NONE);
    EXPECT_FALSE(zov::box::connectedPorts(b).inlet(0));
    // The cord from b into itself ends at inlet 1 and is untouched by the disconnect.
    EXPECT_TRUE(zov::box::connectedPorts(b).inlet(1));
    for (t_jbox *box : {a, b, c})
        agree(box);
}

TEST_F(CordTest, RemovedIdsAreNeverHandedOutAgain)
{
    for (int i = 0; i < 3; ++i)
        make(R"({"zovclass": "testbox", "patching_rect": [0, 0, 40, 20]})");
    // An unknown id and a number that names no box are passed over, and the message still succeeds
    // as obj-2 goes. Only an empty list is an error, as the last line checks.
    EXPECT_EQ(send(patcher, "remove", {symbolAtom("obj-2"), symbolAtom("nobody"), longAtom(5)}), ZOV_ERR_NONE);
    EXPECT_EQ(jpatcher_get_count(patcher), 2);
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-2")), nullptr);
    t_jbox *fourth = make(R"({"zovclass": "testbox", "patching_rect": [0, 0, 40, 20]})");
    // Two boxes are left, so an id taken from the count would be obj-3, which is in use, and one
    // that filled the gap would be obj-2. Either could make cords or scripts that name the old id
    // reach the wrong box.
    EXPECT_EQ(fourth->b_id, gensym("obj-4"));
    EXPECT_EQ(send(patcher, "remove", {}), ZOV_ERR_GENERIC);
}

TEST_F(CordTest, NewpatchlineNeedsAPatchlineEntry)
{
    boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    const struct {
        const char *json;
        bool made;
    } cases[] = {
        {R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}})", true},
        {R"({"source": ["obj-1", 1], "destination": ["obj-2", 1]})", false},
        {R"({"patchline": 3})", false},
    };
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_fromjson(c.json);
        // The result atom starts out holding the patcher, so a call that left it untouched would
        // show up as non-null in the failing cases.
        t_atom a = objectAtom(d), result = objectAtom(patcher);
        // The return code is the same whether or not a cord was made; the object in the result
        // atom is what tells.
        EXPECT_EQ(jpatcher_newpatchline(patcher, gensym("newpatchline"), 1, &a, &result), ZOV_ERR_NONE);
        EXPECT_EQ(atom_getobj(&result) != nullptr, c.made) << c.json;
        object_free(d);
    }
    // Still null although the first case made a cord: the caller gets it through the result atom,
    // not through the patcher's list.
    EXPECT_EQ(patcher->lastline, nullptr);
}

TEST_F(CordTest, RemoveInsideASendFreesTheBoxWhenTheSendReturns)
{
    t_jbox *source = boxAt("obj-1", 10, 10);
    make(R"({"zovclass": "selfremover", "id": "obj-2", "patching_rect": [10, 100, 40, 20]})");
    boxAt("obj-3", 0, 100);
    ASSERT_NE(cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})"), nullptr);
    ASSERT_NE(cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-3", 0]})"), nullptr);
    zovtest::SelfRemoverLog &log = zovtest::selfRemoverLog();
    // The log is shared between boxes and tests, so it is emptied before the send.
    log = {};
    // obj-2 (further right) hears first and removes itself; obj-3 still hears afterwards.
    EXPECT_EQ(fire(source), std::vector<std::string>({"obj-3"}));
    // The removal is put off while the send runs, since the sending code and the box's own method
    // are still using the box. Once fire has returned, the box, its id and its one cord are gone.
    EXPECT_FALSE(log.freedDuringSend);
    EXPECT_TRUE(log.freed);
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-2")), nullptr);
    EXPECT_EQ(jpatcher_get_count(patcher), 2);
    EXPECT_EQ(cordCount(), 1);
}

TEST_F(CordTest, ReplaceKeepsIdNamePlaceAndCords)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *old = boxAt("obj-2", 50, 60);
    t_jbox *c = boxAt("obj-3", 200, 60);
    object_attr_setsym(old, gensym("varname"), gensym("middle"));
    object_attr_setlong(old, gensym("hidden"), 1);
    cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})");
    cordFrom(R"({"source": ["obj-3", 0], "destination": ["obj-2", 1]})");
    cordFrom(R"({"source": ["obj-2", 1], "destination": ["obj-3", 1]})");

    t_dictionary *d = dictionary_fromjson(R"({"boxes": [{"box": {"zovclass": "testbox", "test_inlets": 1,
        "test_outlets": 3, "patching_rect": [0, 0, 70, 25]}}]})");
    // The atoms are the dictionary, the keep flag and the box to replace. With the flag at 0 the
    // old box's hidden state is not handed on, so b_hidden is 0 below.
    t_atom args[3] = {objectAtom(d), longAtom(0), symbolAtom("obj-2")};
    EXPECT_EQ(jpatcher_replace(patcher, gensym("replace"), 3, args), ZOV_ERR_NONE);
    // The dictionary stays with the caller, who frees it after the replace.
    object_free(d);

    auto *made = reinterpret_cast<t_jbox *>(jpatcher_getnamedbox(patcher, gensym("middle")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->b_id, gensym("obj-2"));
    // The position is the old box's (50, 60), while the width of 70 comes from the dictionary,
    // whose own 0, 0 is ignored.
    EXPECT_EQ(made->b_patching_rect.x, 50);
    EXPECT_EQ(made->b_patching_rect.y, 60);
    EXPECT_EQ(made->b_patching_rect.width, 70);
    EXPECT_EQ(made->b_hidden, 0);
    EXPECT_EQ(jpatcher_get_count(patcher), 3);
    // The new box has one inlet: the cord into its inlet 1 is not made again.
    EXPECT_EQ(cordCount(), 2);
    EXPECT_EQ(fire(a), std::vector<std::string>({"obj-2"}));
    EXPECT_EQ(fire(made, 1), std::vector<std::string>({"obj-3"}));
    // The only cord out of c led to the inlet that no longer exists.
    EXPECT_TRUE(fire(c).empty());
}

TEST_F(CordTest, ReplaceWithKeepHandsOnTheFlags)
{
    t_jbox *old = boxAt("obj-1", 50, 60);
    object_attr_setlong(old, gensym("hidden"), 1);
    t_dictionary *d =
        dictionary_fromjson(R"({"boxes": [{"box": {"zovclass": "testbox", "hidden": 0, "test_outlets": 5}}]})");
    // With the keep flag at 1 the old box's hidden value of 1 wins over the 0 in the dictionary.
    // The port count still comes from the dictionary.
    t_atom args[3] = {objectAtom(d), longAtom(1), symbolAtom("obj-1")};
    EXPECT_EQ(jpatcher_replace(patcher, gensym("replace"), 3, args), ZOV_ERR_NONE);
    object_free(d);
    auto *made = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym("obj-1")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jbox_numoutlets(made), 5);
    EXPECT_EQ(made->b_hidden, 1);
}

TEST_F(CordTest, ReplaceWithoutAClassChangesNothing)
{
    t_jbox *old = boxAt("obj-1", 50, 60);
    // In turn: a box without a class, an entry that is not a dictionary, and no boxes at all.
    for (const char *json : {R"({"boxes": [{"box": {"patching_rect": [0, 0, 10, 10]}}]})", R"({"boxes": [3]})",
                             R"({"lines": []})"}) {
        t_dictionary *d = dictionary_fromjson(json);
        t_atom args[2] = {objectAtom(d), symbolAtom("obj-1")};
        EXPECT_EQ(jpatcher_replace(patcher, gensym("replace"), 2, args), ZOV_ERR_GENERIC) << json;
        object_free(d);
    }
    t_atom one = symbolAtom("obj-1");
    EXPECT_EQ(jpatcher_replace(patcher, gensym("replace"), 1, &one), ZOV_ERR_GENERIC);
    // The very same object is still there, so a failed replace leaves the old box in place.
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-1")), &old->b_ob);
}

TEST_F(CordTest, NewDefaultPatcherIsUnlockedAndUntitled)
{
    t_object *p = jpatcher_newdefault();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_locked(p), 0);
    EXPECT_EQ(std::string(jpatcher_get_name(p)->s_name).rfind("Untitled", 0), 0u);
    object_free(p);
}

} // namespace

namespace {

// Neither "nosuch" nor "alsomissing" names a class, so the box is bogus, yet it takes a cord at
// its outlet 1. The box that replaces it must again have at least two outlets, or that cord would
// be lost.
TEST_F(CordTest, RetypingAnObjectBoxGoesThroughReplaceAndKeepsItsCords)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *typed = make(R"({"zovclass": "newobj", "id": "obj-2", "text": "nosuch 1", "patching_rect": [10, 60, 80, 20]})");
    t_jbox *c = boxAt("obj-3", 10, 120);
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(jbox_get_bogus(&typed->b_ob));
    ASSERT_NE(cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0]})"), nullptr);
    ASSERT_NE(cordFrom(R"({"source": ["obj-2", 1], "destination": ["obj-3", 1]})"), nullptr);
    zovtest::consoleLines();

    // The text has to be in the field before jnewobj_enter, which acts on what was typed. From
    // then on typed must not be used; the box is found again by its id, which the replacement
    // keeps.
    object_method(typed->b_textfield, gensym("settext"), const_cast<char *>("alsomissing 2"));
    jnewobj_enter(reinterpret_cast<t_jnewobj *>(typed));

    auto *retyped = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym("obj-2")));
    ASSERT_NE(retyped, nullptr);
    EXPECT_EQ(object_classname(retyped), gensym("newobj"));
    EXPECT_EQ(retyped->b_patching_rect.y, 60);
    EXPECT_EQ(jpatcher_get_count(patcher), 3);
    EXPECT_EQ(cordCount(), 2);
    EXPECT_NE(jpatcher_getpatchline(patcher, &a->b_ob, 0, &retyped->b_ob, 0), nullptr);
    EXPECT_NE(jpatcher_getpatchline(patcher, &retyped->b_ob, 1, &c->b_ob, 1), nullptr);
    EXPECT_GE(jbox_numoutlets(retyped), 2);
}

} // namespace
