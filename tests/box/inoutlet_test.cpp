/* Inlet and outlet boxes inside a subpatcher held by an object box: the holding box's ports
   follow the boxes' x, messages pass through, deleting a box takes its parent cords, the
   comment and its assistance, and the old-format line with its pending comment. */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/inoutlet.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchlineanimation.h"
#include "kernel/linklist.h"

namespace {

using zovtest::BoxTest;

// Gives the bare box dictionary, as make() takes it. Only x varies, because x decides the
// numbering of the ports; y stays 20 and the size 30 by 30.
std::string portBox(const char *id, double x, const char *cls = "inlet")
{
    return std::string(R"({"zovclass": ")") + cls + R"(", "id": ")" + id + R"(", "patching_rect": [)" +
           std::to_string(x) + R"(, 20, 30, 30]})";
}

// Adds the "box" wrapper that entries in a patcher's "boxes" array carry.
std::string inletBox(const char *id, double x, const char *cls = "inlet")
{
    return R"({"box": )" + portBox(id, x, cls) + "}";
}

// A listener for use inside the subpatcher: when a message reaches it, its id shows up in
// zovtest::heard(), which tells which inlet box the message came through.
std::string testBox(const char *id, double x)
{
    return std::string(R"({"box": {"zovclass": "testbox", "id": ")") + id + R"(", "patching_rect": [)" +
           std::to_string(x) + R"(, 100, 40, 20]}})";
}

// Joins outlet 0 to inlet 0 of the boxes with these ids, which must be in the same patcher's
// "boxes" array.
std::string cord(const char *from, const char *to)
{
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to + R"(", 0]}})";
}

// An empty list gives an empty string, so the surrounding brackets still form a valid empty array.
std::string joined(const std::vector<std::string> &parts)
{
    std::string all;
    for (const std::string &p : parts)
        all += (all.empty() ? "" : ", ") + p;
    return all;
}

/* Runs a step inside a send, as a message that reaches an object does: what the step
   removes is freed only when the send returns. */
std::function<void()> g_eventStep;

// Calling an empty std::function throws, so g_eventStep must be set before any message can reach
// an actor.
void runEventStep(t_object *) { g_eventStep(); }

/* An object that runs the event step at any number it hears. */
t_object *newActor()
{
    // The static local registers the class once, on the first call; later actors reuse it.
    static t_class *c = [] {
        t_class *made = class_new("inoutlet_test_event", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(made, zov::asMethod(&runEventStep), "bang", 0);
        class_addmethod(made, zov::asMethod(&runEventStep), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// Connects the actor's outlet to the actor itself, so that one bang runs the step while
// outlet_bang is still on the stack. The step is cleared afterwards because it usually captures
// locals of the test by reference, and the actor is freed only once the send has returned.
void inOneEvent(std::function<void()> step)
{
    t_object *actor = newActor();
    t_outlet *out = outlet_append(actor, nullptr, nullptr);
    outlet_add(out, actor);
    g_eventStep = std::move(step);
    outlet_bang(out);
    g_eventStep = nullptr;
    object_free(actor);
}

class InletOutletBoxes : public BoxTest {
protected:
    /* A "p" object box holding a patcher of these boxes and cords. */
    t_jbox *holder(const std::vector<std::string> &boxes, const std::vector<std::string> &lines = {})
    {
        return make(R"({"zovclass": "newobj", "text": "p sub", "patching_rect": [20, 200, 60, 22],
                        "patcher": {"boxes": [)" + joined(boxes) + R"(], "lines": [)" + joined(lines) + "]}}");
    }
    // The object held by the box is the subpatcher itself, so the cast is valid only for a box
    // made by holder().
    static t_jpatcher *inner(t_jbox *h) { return reinterpret_cast<t_jpatcher *>(jbox_getobject(h)); }
    // Looks up by the "id" of the box dictionary, not by the scripting name that
    // ScriptedInletBoxes adds.
    static t_object *boxNamed(t_jbox *h, const char *id)
    {
        return jpatcher_getboxfromid(inner(h), gensym(id));
    }
    // The index counts from 1, while the inlet and outlet numbers used by connect() count from 0:
    // index 3 belongs to inlet 2. Inlets and outlets are counted apart.
    static long indexOf(t_object *box) { return reinterpret_cast<long>(object_method(box, gensym("getindex"))); }
    static std::vector<long> indices(t_jbox *h, std::initializer_list<const char *> ids)
    {
        std::vector<long> got;
        for (const char *id : ids)
            got.push_back(indexOf(boxNamed(h, id)));
        return got;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so tests also check
    // the cord count or what was heard.
    void connect(t_jbox *from, long outlet, t_jbox *to, long inlet)
    {
        ASSERT_EQ(jpatcher_connectobj(patcher, &from->b_ob, outlet, &to->b_ob, inlet, 0, 0, 0), ZOV_ERR_NONE);
    }
    // Counts the cords of the outer patcher only; those inside the subpatcher are not included.
    long cordCount() const { return static_cast<long>(linklist_getsize(patcher->lines)); }
};

TEST_F(InletOutletBoxes, AreNumberedByTheirXAndRenumberedWhenMoved)
{
    // The order in the file is a, b, c but the x values are 200, 50 and 120, so the indices must
    // come out as 3, 1, 2. Each inlet box feeds its own listener, which makes the routing visible.
    t_jbox *h = holder({inletBox("a", 200), inletBox("b", 50), inletBox("c", 120), testBox("ta", 200),
                        testBox("tb", 50), testBox("tc", 120)},
                       {cord("a", "ta"), cord("b", "tb"), cord("c", "tc")});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(jbox_numinlets(h), 3);
    EXPECT_EQ(indices(h, {"a", "b", "c"}), (std::vector<long>{3, 1, 2}));

    t_jbox *source = makeAt(zovtest::kPlainBox, 20, 100);
    // Inlet 2 is the rightmost port, the one with index 3, and so belongs to "a".
    connect(source, 0, h, 2);
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 1);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{"ta"});

    // Moving "a" from 200 to 10 takes it from last to first and shifts the other two up by one.
    jbox_setrect(reinterpret_cast<t_jbox *>(boxNamed(h, "a")), gensym("patching_rect"), 10, 20, 30, 30);
    EXPECT_EQ(indices(h, {"a", "b", "c"}), (std::vector<long>{1, 2, 3}));
    // The cord follows its inlet to the new place.
    ASSERT_EQ(cordCount(), 1);
    auto *line = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(line->inletnum, 0);
    // The record accumulates, so it is emptied to leave only what the second message reaches.
    zovtest::heard().clear();
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 2);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{"ta"});
}

TEST_F(InletOutletBoxes, AtTheSameXTheOneHandedOverLaterComesFirst)
{
    // All four boxes share one x, so only the order of handing over can separate them. The outlet
    // boxes start again at 1 because they are numbered apart from the inlets.
    t_jbox *h = holder({inletBox("first", 100), inletBox("second", 100), inletBox("o1", 100, "outlet"),
                        inletBox("o2", 100, "outlet")});
    ASSERT_NE(h, nullptr);
    // "imbed" walks the boxes from the newest: the box made first is handed over last.
    EXPECT_EQ(indices(h, {"first", "second", "o1", "o2"}), (std::vector<long>{1, 2, 1, 2}));
}

TEST_F(InletOutletBoxes, PassMessagesThroughTheHoldingBox)
{
    t_jbox *h = holder({inletBox("in", 20), inletBox("out", 20, "outlet")}, {cord("in", "out")});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(jbox_numinlets(h), 1);
    EXPECT_EQ(jbox_numoutlets(h), 1);
    t_jbox *source = makeAt(zovtest::kPlainBox, 20, 100);
    t_jbox *receiver = makeAt(zovtest::kPlainBox, 20, 300);
    connect(source, 0, h, 0);
    connect(h, 0, receiver, 0);
    // The message goes from the source into inlet 0 of the holder, through "in" and the inner cord
    // to "out", and leaves by outlet 0 of the holder. Only the receiver is recorded, as it is the
    // only test box that the message arrives at.
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 5);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{receiver->b_id->s_name});
}

TEST_F(InletOutletBoxes, DeletingOneDeletesTheParentCordsOfItsPort)
{
    t_jbox *h = holder({inletBox("left", 10), inletBox("right", 100), inletBox("out", 10, "outlet")});
    ASSERT_NE(h, nullptr);
    t_jbox *source = makeAt(zovtest::kPlainBox, 20, 100);
    t_jbox *receiver = makeAt(zovtest::kPlainBox, 20, 300);
    connect(source, 0, h, 0);
    connect(source, 0, h, 1);
    connect(h, 0, receiver, 0);
    ASSERT_EQ(cordCount(), 3);

    // Removes the cord to port 0 along with the box. The port of "right" then moves from inlet 1
    // to inlet 0, and its cord must move with it.
    jpatcher_deleteobj(inner(h), boxNamed(h, "left"));
    EXPECT_EQ(jbox_numinlets(h), 1);
    EXPECT_EQ(cordCount(), 2);
    EXPECT_EQ(indexOf(boxNamed(h, "right")), 1);

    jpatcher_deleteobj(inner(h), boxNamed(h, "out"));
    EXPECT_EQ(jbox_numoutlets(h), 0);
    ASSERT_EQ(cordCount(), 1);
    // The one cord left is the one first made to inlet 1. It must still end at the holder, now at
    // inlet 0.
    auto *line = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(line->inletnum, 0);
    EXPECT_EQ(line->box2, h);
}

// Starts each test with a holder of three inlet boxes at x 50, 100 and 150, each feeding a
// listener of its own, and a source box beside the holder that is not yet connected. Tests change
// the subpatcher by script messages, so that deleting and moving take the same path as for a
// running patch.
class ScriptedInletBoxes : public InletOutletBoxes {
protected:
    void SetUp() override
    {
        InletOutletBoxes::SetUp();
        h = holder({inletBox("a", 50), inletBox("b", 100), inletBox("c", 150), testBox("ta", 50), testBox("tb", 100),
                    testBox("tc", 150)},
                   {cord("a", "ta"), cord("b", "tb"), cord("c", "tc")});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use h
        // without checking it.
        ASSERT_NE(h, nullptr);
        // Script messages find a box by its scripting name, so "a", "b" and "c" become "ia", "ib"
        // and "ic". The ids remain in use for boxNamed().
        for (const char *id : {"a", "b", "c"})
            object_attr_setsym(boxNamed(h, id), gensym("varname"), gensym((std::string("i") + id).c_str()));
        source = makeAt(zovtest::kPlainBox, 20, 100);
    }
    void script(std::initializer_list<t_atom> atoms)
    {
        // The elements of an initializer_list are const, while the call takes a pointer to atoms
        // it could write, so they are copied first.
        std::vector<t_atom> argv(atoms);
        jpatcher_script(inner(h), gensym("script"), static_cast<short>(argv.size()), argv.data());
    }
    static t_atom word(const char *s) { return zov::symbolAtom(gensym(s)); }
    t_jbox *h = nullptr;
    t_jbox *source = nullptr;
};

TEST_F(ScriptedInletBoxes, ADeletedInletBoxGivesItsPortBackWithinTheEvent)
{
    std::vector<std::string> heardInEvent;
    long inletsInEvent = 0;
    // The deleted box is not freed until the send returns, yet its port must be gone at once. The
    // values are taken inside the step and checked after it, so they show the state during the
    // event.
    inOneEvent([&] {
        script({word("delete"), word("ib")});
        inletsInEvent = jbox_numinlets(h);
        // The next cord to inlet 1 lands on the port that stays, and its messages arrive.
        connect(source, 0, h, 1);
        // After "ib" is gone, inlet 1 belongs to "c". Hearing "tc" shows that the new cord did not
        // attach to the port of the box still waiting to be freed.
        outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 1);
        heardInEvent = zovtest::heard();
    });
    EXPECT_EQ(inletsInEvent, 2);
    EXPECT_EQ(heardInEvent, std::vector<std::string>{"tc"});
    EXPECT_EQ(jbox_numinlets(h), 2);
    // Freeing the box at the end of the event must not take the new cord with it, even though that
    // cord was made to the inlet number the box used to have.
    ASSERT_EQ(cordCount(), 1);
    zovtest::heard().clear();
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 2);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{"tc"});
}

TEST_F(ScriptedInletBoxes, AMessageThroughItsOwnPortMayDeleteTheInletBox)
{
    t_object *actor = newActor();
    // The actor hangs directly on the outlet of "b", without a cord. A message entering port 1
    // therefore reaches it while "b" is still sending, and the step deletes "b" from inside its
    // own call.
    outlet_add(static_cast<t_outlet *>(jbox_getoutlet(reinterpret_cast<t_jbox *>(boxNamed(h, "b")), 0)), actor);
    connect(source, 0, h, 1);
    g_eventStep = [&] { script({word("delete"), word("ib")}); };
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 1);
    g_eventStep = nullptr;
    EXPECT_EQ(jbox_numinlets(h), 2);
    // The source's cord went to the deleted port, so it goes too; it must not pass on to "c",
    // which now has that inlet number.
    EXPECT_EQ(cordCount(), 0);
    EXPECT_EQ(indices(h, {"a", "c"}), (std::vector<long>{1, 2}));
    object_free(actor);
}

TEST_F(ScriptedInletBoxes, InletsStayInXOrderAfterADeleteAndAMoveInOneEvent)
{
    // Both changes happen before "b" is freed, so the renumbering caused by the move has to work
    // while the deleted box still exists. "c" at 150 then comes before "a" at 250.
    inOneEvent([&] {
        script({word("delete"), word("ib")});
        script({word("move"), word("ia"), zov::longAtom(250), zov::longAtom(20)});
    });
    EXPECT_EQ(jbox_numinlets(h), 2);
    EXPECT_EQ(indices(h, {"c", "a"}), (std::vector<long>{1, 2}));
    connect(source, 0, h, 0);
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 1);
    EXPECT_EQ(zovtest::heard(), std::vector<std::string>{"tc"});
}

TEST_F(InletOutletBoxes, AHolderMarkedNotToImbedGetsNoPorts)
{
    // The unmarked pass is the control: the same subpatcher gives one port there and none with the
    // mark.
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        t_jpatcher *sub = zovtest::newPatcher();
        ASSERT_NE(make(portBox("in", 10), sub), nullptr);
        t_jbox *h = makeAt(zovtest::kPlainBox, 20, 100, 40, 20, 1, 0);
        // The mark is an empty dictionary stored under this name. It has to be in place before
        // jbox_setinlet, the call that hands the subpatcher to the box.
        if (marked)
            object_obex_store(h, gensym("##noimbedinoutlets##"), reinterpret_cast<t_object *>(dictionary_new()));
        jbox_setinlet(h, &sub->ob);
        EXPECT_EQ(jbox_numinlets(h), marked ? 0 : 1);
        // Detaches the subpatcher before it is freed, since the box outlives it.
        jbox_setinlet(h, nullptr);
        object_free(sub);
    }
}

TEST_F(InletOutletBoxes, APatcherIsImbeddedOnce)
{
    t_jbox *h = holder({inletBox("in", 10)});
    ASSERT_NE(h, nullptr);
    t_jbox *other = makeAt(zovtest::kPlainBox, 20, 100);
    // The second request is refused with a console message and changes nothing: the patcher keeps
    // its first box, and its inlet box keeps index 1.
    jpatcher_imbed(inner(h), &other->b_ob);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"patcher: already in a box"});
    EXPECT_EQ(jpatcher_get_box(inner(h)), &h->b_ob);
    EXPECT_EQ(indexOf(boxNamed(h, "in")), 1);
}

TEST_F(InletOutletBoxes, AssistWithTheCommentOrTheDefaultText)
{
    t_jbox *h = holder({inletBox("in", 10), inletBox("out", 10, "outlet")});
    ASSERT_NE(h, nullptr);
    char text[512];
    const struct {
        const char *id, *comment, *expected;
    } rows[] = {
        {"in", "", "Outputs Incoming Messages to Patcher"},
        {"out", "", "Sends Messages Out Patcher's Outlet"},
        {"in", "left operand", "\"left operand\""},
    };
    // The comment is set anew for each row, so an empty one brings back the default text and a
    // filled one is shown in quotes.
    for (const auto &row : rows) {
        t_object *box = boxNamed(h, row.id);
        object_attr_setsym(box, gensym("comment"), gensym(row.comment));
        object_method(box, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, text);
        EXPECT_STREQ(text, row.expected);
    }
    // A long comment of two-byte characters is cut on a character boundary.
    std::string longComment;
    // Each character takes two bytes, 800 in all, which cannot fit the 512-byte buffer.
    for (int i = 0; i < 400; ++i)
        longComment += "\xc3\xa9";
    t_object *box = boxNamed(h, "in");
    object_attr_setsym(box, gensym("comment"), gensym(longComment.c_str()));
    // Only the assistance text is shortened; the attribute keeps the whole comment.
    EXPECT_EQ(object_attr_getsym(box, gensym("comment")), gensym(longComment.c_str()));
    object_method(box, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, text);
    const size_t n = std::strlen(text);
    EXPECT_LE(n, 511u);
    EXPECT_EQ(text[0], '"');
    EXPECT_EQ(text[n - 1], '"');
    // Two of the bytes are the quotes, and the rest must be whole two-byte characters. An odd
    // remainder would mean that a character was cut in half, so the text can be at most 510 bytes
    // long.
    EXPECT_EQ((n - 2) % 2, 0u);
}

TEST_F(InletOutletBoxes, OldFormatLinesTakeTheSizeAndThePendingComment)
{
    t_atom comment[2], line[3];
    atom_setsym(comment, gensym("left"));
    atom_setsym(comment + 1, gensym("operand"));
    atom_setlong(line, 50);
    atom_setlong(line + 1, 40);
    atom_setlong(line + 2, 15);
    // Leaves the comment pending for the next inlet or outlet line, with its two words to be
    // joined by a space.
    comlet_new(gensym("comlet"), 2, comment);
    t_dictionary *first = dictionary_new();
    // Takes the pending comment and uses it up, which is why the outlet line that follows gets
    // none. The order of the two calls matters for the checks below.
    jinlet_stdargs(first, gensym("inlet"), 3, line);
    t_dictionary *second = dictionary_new();
    joutlet_stdargs(second, gensym("outlet"), 3, line);

    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(first, gensym("patching_rect"), &argc, &argv), ZOV_ERR_NONE);
    ASSERT_EQ(argc, 4);
    // The line holds x, y and one size, and the size serves as both width and height: 50 40 15
    // becomes 50, 40, 15, 15.
    EXPECT_EQ(std::vector<double>({atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                                   atom_getfloat(argv + 3)}),
              (std::vector<double>{50, 40, 15, 15}));
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(first, gensym("comment"), &text), ZOV_ERR_NONE);
    EXPECT_STREQ(text, "left operand");
    EXPECT_FALSE(dictionary_hasentry(second, gensym("comment")));
    EXPECT_TRUE(dictionary_hasentry(second, gensym("patching_rect")));
    object_free(first);
    object_free(second);
}

TEST_F(InletOutletBoxes, TheObjectMakerTakesTheComment)
{
    t_atom word;
    atom_setsym(&word, gensym("pending"));
    // The dispatch knows the maker by its "#N" binding, which other tests may have cleared.
    t_symbol *poundN = gensym("#N");
    void *bound = poundN->s_thing;
    // The old binding is put back right after the message, so other tests find "#N" as they left
    // it.
    poundN->s_thing = zov::objectmaker();
    typedmess(zov::objectmaker(), gensym("comlet"), 1, &word);
    poundN->s_thing = bound;
    t_dictionary *d = dictionary_new();
    // Even a line without arguments takes the pending comment. This also uses it up, so it cannot
    // reach a later test.
    jinlet_stdargs(d, gensym("inlet"), 0, nullptr);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("comment"), &text), ZOV_ERR_NONE);
    EXPECT_STREQ(text, "pending");
    object_free(d);
}


// Records the probe calls in order, as text made of the box id, the call and its arguments. It is
// cleared for each case.
std::vector<std::string> g_innerProbes;

void innerStartProbe(t_jbox *x) { g_innerProbes.push_back(std::string(x->b_id->s_name) + " start"); }
void innerProbeValue(t_jbox *x, int fixed, long position, long *result, long *count, t_atom *atoms)
{
    g_innerProbes.push_back(std::string(x->b_id->s_name) + " value " + std::to_string(fixed) + " " +
                            std::to_string(position));
    // On entry count is the room in atoms, so nothing is written when there is none; on return it
    // is the number of values.
    if (*count > 0)
        atom_setfloat(atoms, 0.25);
    *count = 1;
    *result = 0;
}

/* A box of the bare test class with two outlets, the probed one typed as asked. */
std::string innerSource(const char *id, double x)
{
    // Asks for two outlets so that the probed one can be the second, which tells its position
    // apart from a default of the first.
    return std::string(R"({"box": {"zovclass": ")") + zovtest::kBareBox + R"(", "id": ")" + id +
           R"(", "test_outlets": 2, "patching_rect": [)" + std::to_string(x) + R"(, 100, 40, 20]}})";
}

std::string cordFrom(const char *from, long outlet, const char *to)
{
    return std::string(R"({"patchline": {"source": [")") + from + R"(", )" + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", 0]}})";
}

TEST_F(InletOutletBoxes, ProbesOnTheHoldersCordReachTheInnerSourceOfItsType)
{
    // The methods are added to the class itself, so each box of it answers signal probes. A method
    // is named by the type of the outlet followed by the probe, so an "int" source finds none
    // here.
    t_class *c = class_findbyname(gensym("box"), gensym(zovtest::kBareBox));
    ASSERT_NE(c, nullptr);
    class_addmethod(c, zov::asMethod(&innerStartProbe), "signal_startprobe", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&innerProbeValue), "signal_probevalue", ATOM_NOTCALLABLE, 0);
    // In the expected calls, "value -1 2" ends with the probed outlet counted from 1: outlet 1 is
    // position 2. A source without a type, or no source, leaves the start result at -1 with no
    // calls. A null cordType means that the type of the cord is not checked.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> feeders; // inner source id, its outlet's type
        std::vector<std::string> calls;                              // start, then value
        long startResult;
        const char *cordType;
    } cases[] = {
        {"a signal source", {{"s", "signal"}}, {"s start", "s value -1 2"}, 0, "signal"},
        {"past a source whose type names no probe", {{"i", "int"}, {"s", "signal"}}, {"s start", "s value -1 2"}, 0, nullptr},
        {"an untyped source only", {{"u", nullptr}}, {}, -1, nullptr},
        {"nothing feeding the outlet box", {}, {}, -1, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_innerProbes.clear();
        std::vector<std::string> boxes{inletBox("out", 20, "outlet")}, lines;
        double x = 20;
        for (auto [id, type] : k.feeders) {
            // Feeders go to x 80, 140 and so on, so they do not lie on top of each other.
            boxes.push_back(innerSource(id, x += 60));
            lines.push_back(cordFrom(id, 1, "out"));
        }
        t_jbox *h = holder(boxes, lines);
        ASSERT_NE(h, nullptr);
        // The types are set on the finished outlets, because the dictionary gives only their
        // number. This comes before the holder's own cord is made.
        for (auto [id, type] : k.feeders)
            static_cast<t_outlet *>(jbox_getoutlet(reinterpret_cast<t_jbox *>(boxNamed(h, id)), 1))->o_type =
                type ? gensym(type) : nullptr;
        t_jbox *receiver = makeAt(zovtest::kPlainBox, 20, 300);
        connect(h, 0, receiver, 0);
        // Takes the last cord in the list as the one just made; the check on box1 guards that
        // assumption.
        auto *line = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, cordCount() - 1));
        ASSERT_EQ(line->box1, h);
        if (k.cordType) {
            EXPECT_EQ(jpatchline_gettype(line), gensym(k.cordType));
        }
        // Starting from 5, which no case expects, shows that the call really writes its result.
        long result = 5;
        jpatchline_probemessage(line, gensym("startprobe"), &result);
        EXPECT_EQ(result, k.startResult);
        t_atom value[1] = {};
        // Offers room for one value. When no source answers, the count must come back as 0.
        long count = 1;
        using GetProbeValue = void (*)(t_jpatchline *, void *, long *, t_atom *);
        method get = zgetfn(&line->ob, gensym("getprobevalue"));
        ASSERT_NE(get, nullptr);
        reinterpret_cast<GetProbeValue>(reinterpret_cast<void (*)()>(get))(line, nullptr, &count, value);
        EXPECT_EQ(count, k.calls.empty() ? 0 : 1);
        EXPECT_EQ(g_innerProbes, k.calls);
        // Removes both boxes and so the cord between them, leaving the outer patcher empty for the
        // next case.
        jpatcher_deleteobj(patcher, &receiver->b_ob);
        jpatcher_deleteobj(patcher, &h->b_ob);
    }
}

} // namespace
