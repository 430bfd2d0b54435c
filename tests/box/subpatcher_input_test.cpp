/* Subpatchers fed what a careless file or patch gives them: arguments far past the bound,
   names and comments of 100 KB, "pop" without a push, and messages that delete the inlet box
   they pass through, the box holding their patcher, or that patcher. Each ends in an error or
   nothing; the sanitizer builds check that nothing is read after it is freed or leaked. */
#include <algorithm>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/bpatcher.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "style_fixture.h"

namespace {

using zovtest::BoxTest;

/* A classic object that, given an integer, deletes a box of its patcher's tree: its argument
   names it ("inlet": the inlet box "in" beside it; "holder": the box holding its patcher;
   "self": its own box). */
struct Deleter {
    t_object ob;
    // The class is told the offset of this field; the lookups of "#P" and "#B" depend on it.
    t_object *obex;
    // Compared by pointer with gensym results. Without an argument it is the empty symbol, which
    // matches no branch of deleterInt, so nothing is deleted.
    t_symbol *what;
};
t_class *g_deleter = nullptr;
// Every integer that reaches a deleter with a patcher adds its argument here. It is emptied before
// each test and after each case, so a case sees only its own entries.
std::vector<std::string> g_deleted;

// The pointer starts as null and stays so when the lookup finds nothing; the caller tests for
// that.
t_jpatcher *patcherOfObject(t_object *x)
{
    t_object *p = nullptr;
    object_obex_lookup(x, gensym("#P"), &p);
    return reinterpret_cast<t_jpatcher *>(p);
}

// Runs inside the delivery of a message that came from the source box through the holder and the
// inlet box. The box it deletes is therefore one that the calls above it are still working
// through, or the one it belongs to.
void deleterInt(Deleter *x, long)
{
    t_jpatcher *p = patcherOfObject(&x->ob);
    if (!p)
        return;
    // Recorded before anything is deleted, because x itself may be gone afterwards. No branch
    // touches x once it has called jpatcher_deleteobj.
    g_deleted.push_back(x->what->s_name);
    if (x->what == gensym("inlet")) {
        jpatcher_deleteobj(p, jpatcher_getboxfromid(p, gensym("in")));
    } else if (x->what == gensym("holder")) {
        // The holder is a box of the parent patcher, so the parent is the one asked to delete it.
        // A patcher that no box holds has nothing to delete.
        t_object *holder = p->box;
        if (holder)
            jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(jpatcher_getparentpatcher(p)), holder);
    } else if (x->what == gensym("self")) {
        t_object *box = nullptr;
        object_obex_lookup(&x->ob, gensym("#B"), &box);
        jpatcher_deleteobj(p, box);
    }
}

void *deleterNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<Deleter *>(object_alloc(g_deleter));
    x->what = argc > 0 ? atom_getsym(argv) : gensym("");
    return x;
}

class SubpatcherInput : public BoxTest {
protected:
    static void SetUpTestSuite()
    {
        // The class is made once and kept. It is registered under "box" so that the text
        // "testdeleter inlet" of an object box can name it.
        BoxTest::SetUpTestSuite();
        if (g_deleter)
            return;
        g_deleter = class_new("testdeleter", zov::asMethod(&deleterNew), nullptr, sizeof(Deleter), nullptr,
                              ATOM_VARLIST, 0);
        class_obexoffset_set(g_deleter, offsetof(Deleter, obex));
        class_addmethod(g_deleter, zov::asMethod(&deleterInt), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_deleter);
    }
    void SetUp() override
    {
        BoxTest::SetUp();
        g_deleted.clear();
    }

    /* A holder ("p" object box or embedded subpatcher box) of [inlet] -> [testdeleter what],
       fed by a test box. */
    t_jbox *holderFeeding(const char *holderClass, const char *what, t_jbox **source)
    {
        // The id "in" is the one deleterInt looks up, and what becomes the deleter's argument. The
        // line between the two boxes carries the integer from the inlet to the deleter.
        const std::string inner = std::string(R"("patcher": {"boxes": [
              {"box": {"zovclass": "inlet", "id": "in", "patching_rect": [20, 20, 30, 30]}},
              {"box": {"zovclass": "newobj", "id": "del", "text": "testdeleter )") + what +
                                  R"(", "patching_rect": [20, 80, 80, 22]}}],
            "lines": [{"patchline": {"source": ["in", 0], "destination": ["del", 0]}}]})";
        // Any class other than "p" gives an embedded subpatcher box. Both heads stop before the
        // inner patcher, which is added as the last entry, followed by the closing brace.
        const std::string head = std::string(holderClass) == "p"
                                     ? R"({"zovclass": "newobj", "text": "p sub", "patching_rect": [20, 200, 60, 22], )"
                                     : R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [20, 200, 128, 128], )";
        t_jbox *h = make(head + inner + "}");
        if (!h)
            return nullptr;
        *source = makeAt(zovtest::kPlainBox, 20, 400);
        // A failed connection also returns null, so a holder that comes back is known to be fed by
        // the source.
        if (jpatcher_connectobj(patcher, &(*source)->b_ob, 0, &h->b_ob, 0, 0, 0, 0) != ZOV_ERR_NONE)
            return nullptr;
        return h;
    }
    long boxCount() const { return static_cast<long>(linklist_getsize(patcher->boxes)); }
};

TEST_F(SubpatcherInput, MessagesMayDeleteTheirOwnWay)
{
    struct Case {
        const char *holder, *what;
        // The count includes the source: 2 is source and holder, 1 is the source alone.
        long boxesLeft;   // in the parent, beside the source
        // The inner patcher starts with two boxes, so 1 means that one was deleted. A value of -1
        // means the patcher went with its holder and cannot be looked at.
        long innerBoxesLeft;
        // The holder has one inlet for each inlet box inside it: deleting that box leaves 0,
        // deleting the deleter leaves 1.
        long holderInlets;
    } cases[] = {
        {"p", "inlet", 2, 1, 0},
        {"p", "self", 2, 1, 1},
        {"p", "holder", 1, -1, -1},
        {"bpatcher", "inlet", 2, 1, 0},
        {"bpatcher", "holder", 1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " " + c.what);
        t_jbox *source = nullptr;
        t_jbox *h = holderFeeding(c.holder, c.what, &source);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(jbox_numinlets(h), 1);
        outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 1);
        // Checked before the queues are run, so the integer must have reached the deleter within
        // the outlet call itself.
        EXPECT_EQ(g_deleted, std::vector<std::string>{c.what});
        // Work that was put off during the message has to finish before boxes are counted.
        zovtest::runQueues();
        EXPECT_EQ(boxCount(), c.boxesLeft);
        // In the "holder" cases h points to a deleted box, so it may be used only inside this
        // branch.
        if (c.innerBoxesLeft >= 0) {
            auto *inner = reinterpret_cast<t_jpatcher *>(jbox_getobject(h));
            EXPECT_EQ(linklist_getsize(inner->boxes), c.innerBoxesLeft);
            EXPECT_EQ(jbox_numinlets(h), c.holderInlets);
            // A second message finds what is left and does not reach a freed box.
            outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), 2);
            zovtest::runQueues();
            object_free(h);
        }
        // A freed box leaves the patcher's list, so the next case starts with an empty patcher.
        object_free(source);
        g_deleted.clear();
        EXPECT_EQ(boxCount(), 0);
    }
}

TEST_F(SubpatcherInput, TenThousandArgumentsKeepTheFirst256)
{
    std::vector<t_atom> many;
    // Each atom holds its own index, so the last one kept shows which part of the list survived: a
    // last value of one less than the bound means the front was kept.
    for (long i = 0; i < 10000; ++i)
        many.push_back(zov::longAtom(i));
    std::string json = R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [0, 0, 128, 128], "args": [)";
    for (long i = 0; i < 10000; ++i)
        json += (i ? "," : "") + std::to_string(i);
    json += R"(], "patcher": {"boxes": []}})";
    t_jbox *b = make(json);
    ASSERT_NE(b, nullptr);
    // Returns the number of arguments and the last one's value, with -1 for an empty list.
    auto argsOf = [](t_jbox *box) {
        zov::OwnedAtoms held;
        object_attr_getvalueof(box, gensym("args"), &held.count, &held.atoms);
        return std::vector<long>{held.count, held.count ? static_cast<long>(atom_getlong(held.atoms + held.count - 1)) : -1};
    };
    EXPECT_EQ(argsOf(b), (std::vector<long>{JBPATCHER_MAX_ARGS, JBPATCHER_MAX_ARGS - 1}));

    // A short list between two long ones shows that setting replaces the old arguments, and that
    // the bound applies again afterwards.
    object_attr_setvalueof(b, gensym("args"), 3, many.data());
    EXPECT_EQ(argsOf(b), (std::vector<long>{3, 2}));
    object_attr_setvalueof(b, gensym("args"), static_cast<long>(many.size()), many.data());
    EXPECT_EQ(argsOf(b), (std::vector<long>{JBPATCHER_MAX_ARGS, JBPATCHER_MAX_ARGS - 1}));

    // Eight atoms stand before the ten thousand, 10008 in all, and the "args" entry made from them
    // must still be cut to the bound.
    std::vector<t_atom> line{zov::longAtom(1), zov::longAtom(2), zov::longAtom(3), zov::longAtom(4),
                             zov::longAtom(0), zov::longAtom(0), zov::symbolAtom(gensym("x")), zov::longAtom(0)};
    line.insert(line.end(), many.begin(), many.end());
    t_dictionary *d = dictionary_new();
    jbpatcher_stdargs(d, gensym("bpatcher"), static_cast<long>(line.size()), line.data());
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("args"), &argc, &argv), ZOV_ERR_NONE);
    EXPECT_EQ(argc, JBPATCHER_MAX_ARGS);
    object_free(d);
}

TEST_F(SubpatcherInput, HugeNamesAndCommentsAreRefusedOrCut)
{
    const std::string huge(100 * 1024, 'n');
    t_jbox *b = make(R"({"zovclass": "bpatcher", "patching_rect": [0, 0, 128, 128], "name": ")" + huge + R"("})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_bogus, 1) << "no patcher shown";
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message and leaves open where the long name is cut.
    EXPECT_EQ(lines[0].rfind("bpatcher: error loading patcher nnnn", 0), 0u);
    object_attr_setsym(b, gensym("name"), gensym(("x" + huge + ".zovpat").c_str()));
    EXPECT_EQ(consoleTexts().size(), 1u);

    t_jbox *p = make(R"({"zovclass": "newobj", "text": "p sub", "patching_rect": [20, 200, 60, 22],
        "patcher": {"boxes": [{"box": {"zovclass": "inlet", "id": "in", "patching_rect": [20, 20, 30, 30],
                                       "comment": ")" + std::string(100 * 1024, 'c') + R"("}}]}})");
    ASSERT_NE(p, nullptr);
    t_object *in = jpatcher_getboxfromid(reinterpret_cast<t_jpatcher *>(jbox_getobject(p)), gensym("in"));
    ASSERT_NE(in, nullptr);
    // The buffer is larger than the 514 characters allowed below, so a slightly longer answer
    // fails the check instead of running past the end. It starts zeroed, so it also reads as a
    // string if nothing is written.
    char text[600] = {};
    object_method(in, gensym("assist"), p, reinterpret_cast<void *>(1), reinterpret_cast<void *>(0), text);
    EXPECT_LE(std::string(text).size(), 514u);
    // The first character is a quotation mark, since the assist text shows the comment in quotes.
    EXPECT_EQ(std::string(text).substr(0, 4), "\"ccc");
    const std::string saved = zovtest::boxJson(&p->b_ob);
    EXPECT_NE(saved.find("\"comment\" : \"ccc"), std::string::npos);
}

TEST_F(SubpatcherInput, PopWithoutAPushDoesNothing)
{
    // Taken before the box is made, so that making the box, and not just the two pops, has to
    // leave this shared symbol as it was.
    void *before = gensym("#BP")->s_thing;
    t_jbox *b = make(R"({"zovclass": "bpatcher", "patching_rect": [0, 0, 128, 128]})");
    ASSERT_NE(b, nullptr);
    object_method(b, gensym("pop"), reinterpret_cast<void *>(0));
    object_method(b, gensym("pop"), reinterpret_cast<void *>(0));
    EXPECT_EQ(gensym("#BP")->s_thing, before);
}

/* Thousands of inlet boxes at the same x keep the order they were handed over in (each later
   one goes first), and imbedding them is quick enough for a test: finding each port's x once
   was a walk of every box per port compared. */
TEST_F(SubpatcherInput, FourThousandInletsAtOneXKeepTheirHandOverOrder)
{
    std::string boxes;
    // The ids run from "in-0" to "in-4095" in the order of the file, while every box has the same
    // x and y, so position cannot decide their order.
    for (int i = 0; i < 4096; ++i)
        boxes += std::string(i ? ", " : "") + R"({"box": {"zovclass": "inlet", "id": "in-)" + std::to_string(i) +
                 R"(", "patching_rect": [5, 5, 30, 30]}})";
    t_jbox *h = make(R"({"zovclass": "newobj", "text": "p many", "patching_rect": [20, 200, 60, 22],
        "patcher": {"boxes": [)" + boxes + "]}}");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(jbox_numinlets(h), 4096);
    auto *inner = reinterpret_cast<t_jpatcher *>(jbox_getobject(h));
    std::vector<long> indices;
    for (int i = 0; i < 4096; ++i) {
        t_object *box = jpatcher_getboxfromid(inner, gensym(("in-" + std::to_string(i)).c_str()));
        indices.push_back(reinterpret_cast<long>(object_method(box, gensym("getindex"))));
    }
    // Either direction is accepted, but it has to hold for the whole run. Steps of 1 or -1
    // throughout, with 1 as the smaller end, mean that the indices are 1 to 4096 without gap or
    // repeat.
    const long step = indices[1] - indices[0];
    ASSERT_TRUE(step == 1 || step == -1);
    for (size_t i = 1; i < indices.size(); ++i)
        ASSERT_EQ(indices[i] - indices[i - 1], step) << i;
    EXPECT_EQ(std::min(indices.front(), indices.back()), 1);
}

} // namespace
