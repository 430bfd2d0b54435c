/* Typing into a box: a text the object takes in place, and a text that makes a new object
   (the box is replaced by one with the same id); undo brings the old box back with its cords. */
#include "editing/editingtest.h"

#include "data/jsonreader.h"
#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

using namespace zovtest;

namespace {

t_class *g_edittrig = nullptr;

/* A classic object of "box" with one outlet per argument. */
void *edittrigNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<t_object *>(object_alloc(g_edittrig));
    for (long i = 0; i < argc; ++i)
        outlet_append(x, nullptr, nullptr);
    return x;
}

class Typing : public EditingTest {
protected:
    static void SetUpTestSuite()
    {
        EditingTest::SetUpTestSuite();
        if (g_edittrig)
            return;
        g_edittrig = class_new("edittrig", zov::asMethod(&edittrigNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
        class_register(gensym("box"), g_edittrig);
    }
    t_jbox *objectBox(const std::string &text)
    {
        return make(R"({"zovclass": "newobj", "id": "obj-7", "patching_rect": [10, 20, 80, 22], "text": ")" + text + "\"}");
    }
    t_jbox *boxNamed(const char *id) { return reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym(id))); }
    static std::string textOf(t_jbox *b)
    {
        char *text = nullptr;
        long capacity = 0;
        if (b && b->b_textfield)
            object_method(b->b_textfield, gensym("gettextptr"), &text, &capacity);
        return text ? text : "";
    }
    /* "edittrig 1 2" at obj-7 has become "edittrig 5" with that many cords left, in one step of
       that name; undo brings the old box back as it was (the same id, every cord), redo the new. */
    void expectSwappedBackAndForth(const std::vector<std::string> &before, long cords, const char *step)
    {
        ASSERT_NE(boxNamed("obj-7"), nullptr);
        EXPECT_EQ(textOf(boxNamed("obj-7")), "edittrig 5");
        EXPECT_EQ(linklist_getsize(patcher->lines), cords);
        EXPECT_STREQ(jpatchercontroller_topundoname(controller()), step);
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_EQ(textOf(boxNamed("obj-7")), "edittrig 1 2");
        EXPECT_EQ(state(), before);
        ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
        EXPECT_EQ(textOf(boxNamed("obj-7")), "edittrig 5");
        EXPECT_EQ(linklist_getsize(patcher->lines), cords);
    }
    void type(t_jbox *b, const char *text)
    {
        t_atom a = box(b);
        EXPECT_EQ(jpatchercontroller_beginentertext(controller(), &a), -1);
        t_string *s = string_new(text);
        EXPECT_EQ(jpatchercontroller_entertext(controller(), &a, 0, reinterpret_cast<t_object *>(s)), 0);
        object_free(s);
    }
};

TEST_F(Typing, ANewClassNameReplacesTheBoxAndUndoBringsTheOldOneBackWithItsCords)
{
    t_jbox *b = objectBox("edittrig 1 2");
    ASSERT_NE(b, nullptr);
    t_jbox *other = makeAt(kPlainBox, 10, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 1, &other->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    const std::vector<std::string> before = state();
    type(b, "edittrig 5");
    // The new object has one outlet only: the cord from outlet 1 goes.
    expectSwappedBackAndForth(before, 0, "typing");
}

/* Redo asks the step to keep the old box's latest state; the record it must bring up to date
   came from the box saved when typing began, so each walk back made the old box once more. */
TEST_F(Typing, UndoAndRedoOfANewClassAnyNumberOfTimesMakeTheOldBoxOnce)
{
    t_jbox *b = objectBox("edittrig 1 2");
    ASSERT_NE(b, nullptr);
    t_jbox *other = makeAt(kPlainBox, 10, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 1, &other->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    const std::string before = savedText(patcher);
    type(b, "edittrig 5");
    const std::string after = savedText(patcher);
    for (int walk = 1; walk <= 20; ++walk) {
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        ASSERT_EQ(savedText(patcher), before) << "walked back " << walk << " times";
        ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
        ASSERT_EQ(savedText(patcher), after) << "walked forward " << walk << " times";
    }
}

/* "replace" puts the dictionary's box in the place of a box, keeping its id and the cords its
   new object has room for; the caller's transaction names the step, and undo and redo swap the
   two boxes back and forth. */
TEST_F(Typing, ReplaceTakesTheBoxPlaceAndUndoesAndRedoes)
{
    t_jbox *b = objectBox("edittrig 1 2");
    ASSERT_NE(b, nullptr);
    t_jbox *other = makeAt(kPlainBox, 10, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 0, &other->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &b->b_ob, 1, &other->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    const std::vector<std::string> before = state();
    t_jsonreader *reader = jsonreader_new();
    t_atom parsed;
    ASSERT_EQ(jsonreader_parse(reader,
                               R"({"boxes": [{"box": {"zovclass": "newobj", "text": "edittrig 5",
                                   "patching_rect": [0.0, 0.0, 80.0, 22.0]}}]})",
                               &parsed),
              ZOV_ERR_NONE);
    object_free(reader);
    auto *d = static_cast<t_object *>(atom_getobj(&parsed));
    t_atom rv;
    struct Refused {
        const char *why;
        std::vector<t_atom> args;
    };
    const t_atom missing = zov::symbolAtom(gensym("obj-99"));
    for (const Refused &r : {Refused{"no atoms", {}}, Refused{"no dictionary", {zov::longAtom(0), box(b)}},
                             Refused{"no box", {zov::objectAtom(d)}}, Refused{"an unknown box", {zov::objectAtom(d), missing}}}) {
        std::vector<t_atom> args = r.args;
        jpatchercontroller_begintransaction(controller(), "swap boxes");
        object_method_typed(controller(), gensym("replace"), static_cast<long>(args.size()), args.data(), &rv);
        jpatchercontroller_endtransaction(controller());
        EXPECT_EQ(state(), before) << r.why;
        EXPECT_EQ(textOf(boxNamed("obj-7")), "edittrig 1 2") << r.why;
        EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << r.why << ": nothing recorded";
    }

    jpatchercontroller_begintransaction(controller(), "swap boxes");
    t_atom args[3] = {zov::longAtom(0), zov::objectAtom(d), box(b)};
    object_method_typed(controller(), gensym("replace"), 3, args, &rv);
    jpatchercontroller_endtransaction(controller());
    object_free(d);
    // Only the cord from the outlet the new object has stays.
    expectSwappedBackAndForth(before, 1, "swap boxes");
}

TEST_F(Typing, TextTakenInPlaceUndoesToTheOldText)
{
    t_jbox *b = objectBox("p mysub");
    ASSERT_NE(b, nullptr);
    t_object *sub = b->b_firstin;
    type(b, "p bar");
    EXPECT_EQ(boxNamed("obj-7"), b) << "retyped in place";
    EXPECT_EQ(b->b_firstin, sub);
    EXPECT_EQ(textOf(b), "p bar");
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(textOf(boxNamed("obj-7")), "p mysub");
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    EXPECT_EQ(textOf(boxNamed("obj-7")), "p bar");
}

} // namespace
