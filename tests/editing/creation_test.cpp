/* Making boxes and cords through the controller and their undo, and saving: a subpatcher
   written into its parent's file is saved with it. */
#include "box/boxaccessors.h"
#include "editing/editingtest.h"

#include <filesystem>

#include "data/jsonreader.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zovtest;

namespace {

// Fixture for tests that change a patcher through its controller and then read back the patcher
// itself. Boxes are checked by their ids in order() and by their rectangles, cords by their
// number, so an undo entry that is recorded but replays wrongly still fails.
class Creation : public EditingTest {
protected:
    // Cast to an unsigned type so that comparisons with literals such as 1u do not mix signedness.
    size_t cords() const { return static_cast<size_t>(linklist_getsize(patcher->lines)); }
};

TEST_F(Creation, CreatedBoxesUndoByRemovalAndRedoWithTheirIds)
{
    t_dictionary *plain = dictionary_new();
    dictionary_appendsym(plain, gensym("zovclass"), gensym(kPlainBox));
    t_atom r[4] = {zov::floatAtom(5), zov::floatAtom(6), zov::floatAtom(30), zov::floatAtom(20)};
    dictionary_appendatoms(plain, gensym("patching_rect"), 4, r);
    t_object *made = jpatchercontroller_createobject(controller(), plain, 1);
    // Freed before any undo or redo, so the redo below has to rebuild the box from the undo log's
    // own record and not from this dictionary.
    object_free(plain);
    ASSERT_NE(made, nullptr);
    // Copied as text because the undo removes the box, after which made must not be used; the box
    // is found again by this id.
    const std::string id = reinterpret_cast<t_jbox *>(made)->b_id->s_name;
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "insertobject");
    EXPECT_EQ(jpatcher_getnewobjectssize(patcher), 0) << "the log is closed again";
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_TRUE(order().empty());
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    EXPECT_EQ(order(), std::vector<std::string>{id});
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym(id.c_str())))).x, 5);
}

TEST_F(Creation, ARemovalReplayedRefreshesTheRecordOfTheBoxesItRemoves)
{
    t_dictionary *plain = dictionary_new();
    dictionary_appendsym(plain, gensym("zovclass"), gensym(kPlainBox));
    t_object *made = jpatchercontroller_createobject(controller(), plain, 0);
    object_free(plain);
    ASSERT_NE(made, nullptr);
    const std::string id = reinterpret_cast<t_jbox *>(made)->b_id->s_name;
    // A change nothing recorded: undoing the creation must keep it for the redo.
    t_rect r = {70, 80, 30, 20};
    jbox_set_rect_for_sym(made, gensym("patching_rect"), &r);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    // The creation dictionary held no rectangle, so the 70 and 80 checked below can only come from
    // a record taken when the undo removed the box.
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    auto *again = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym(id.c_str())));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rect(again).x, 70);
    EXPECT_EQ(rect(again).y, 80);
}

// The mirror of the test above: here the redo does the removing. The box starts at 10, is moved to
// 70 outside the undo log between undo and redo, and the last undo must bring it back at 70.
TEST_F(Creation, ARemovalRedoneRefreshesTheRecordThatUndoesIt)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_atom one = box(a);
    jpatchercontroller_removeobjects(controller(), 1, &one);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    // The old pointer a is not used again; the undo made the box anew, and it is looked up by the
    // id it had before.
    t_object *back = jpatcher_getboxfromid(patcher, gensym("obj-1"));
    ASSERT_NE(back, nullptr);
    t_rect r = {70, 80, 40, 20};
    jbox_set_rect_for_sym(back, gensym("patching_rect"), &r);
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    back = jpatcher_getboxfromid(patcher, gensym("obj-1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rect(reinterpret_cast<t_jbox *>(back)).x, 70);
    // One box, not two: replaying the removal and its undo twice must not leave a duplicate
    // behind.
    EXPECT_EQ(order().size(), 1u);
}

TEST_F(Creation, CordsMadeConnectedAndRemovedUndo)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_jbox *b = makeAt(kPlainBox, 0, 50);
    EXPECT_EQ(jpatchercontroller_connectobjects(controller(), &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    EXPECT_EQ(cords(), 1u);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "insertobject");
    // Connecting the same outlet and inlet again also returns 0, so success alone does not show
    // that nothing happened. The unchanged serial number does: no empty undo step was pushed.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller());
    EXPECT_EQ(jpatchercontroller_connectobjects(controller(), &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    EXPECT_EQ(cords(), 1u) << "already connected so";
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller()), serial);
    jpatchercontroller_undo(controller());
    EXPECT_EQ(cords(), 0u);
    jpatchercontroller_redo(controller());
    ASSERT_EQ(cords(), 1u);
    // Fetched only now, because the undo removed the first cord and the redo put another in the
    // list.
    t_atom line = zov::objectAtom(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(jpatchercontroller_removelines(controller(), 1, &line), 0);
    EXPECT_EQ(cords(), 0u);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "removeline");
    jpatchercontroller_undo(controller());
    EXPECT_EQ(cords(), 1u);
    // An atom holding the wrong kind of object is passed over without an error: the call still
    // returns 0 and the cord count stays at 1.
    t_atom stranger = box(a);
    EXPECT_EQ(jpatchercontroller_removelines(controller(), 1, &stranger), 0);
    EXPECT_EQ(cords(), 1u) << "a box is no cord";
}

TEST_F(Creation, NewlinesFromDictionariesUndo)
{
    makeAt(kPlainBox, 0, 0);
    makeAt(kPlainBox, 0, 50);
    // Each end is a box id followed by an outlet or inlet index, so this joins outlet 0 of obj-1
    // to inlet 0 of obj-2. The ids are those the two boxes above received in a fresh patcher.
    t_dictionary *d = dictionary_fromjson("{\"patchline\": {\"source\": [\"obj-1\", 0], \"destination\": [\"obj-2\", 0]}}");
    ASSERT_NE(d, nullptr);
    t_atom a = zov::objectAtom(d);
    EXPECT_EQ(jpatchercontroller_newlines(controller(), gensym("newlines"), 1, &a), 0);
    // The caller keeps ownership of the dictionary, and the redo below must work after it is gone.
    object_free(d);
    EXPECT_EQ(cords(), 1u);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "insertline");
    jpatchercontroller_undo(controller());
    EXPECT_EQ(cords(), 0u);
    jpatchercontroller_redo(controller());
    EXPECT_EQ(cords(), 1u);
}

TEST_F(Creation, SavingMarksSubpatchersOfTheSameFileSaved)
{
    t_jbox *b = make(R"({"zovclass": "newobj", "id": "obj-9", "patching_rect": [10, 20, 80, 22], "text": "p inner"})");
    ASSERT_NE(b, nullptr);
    // The object inside the box, which for the text "p inner" is the subpatcher with its own
    // controller and dirty flag.
    auto *sub = reinterpret_cast<t_jpatcher *>(b->b_firstin);
    ASSERT_NE(sub, nullptr);
    t_jbox *subBox = make(std::string(R"({"zovclass": ")") + kPlainBox + R"(", "patching_rect": [1, 1, 20, 20]})", sub);
    ASSERT_NE(subBox, nullptr);
    edit(subBox, 30, 30);
    EXPECT_TRUE(jpatcher_getdirty(sub));
    char pattern[] = "/tmp/zovediting.XXXXXX";
    // The folder is resolved first because the function below wants a real path, and /tmp is a
    // symbolic link on some systems.
    const std::string real = std::filesystem::canonical(mkdtemp(pattern)).string();
    t_fsref ref;
    ASSERT_TRUE(zov::files::fsrefFromRealPath(real, true, &ref));
    const short path = path_fromfsref(&ref);
    ASSERT_EQ(jpatcher_saveto(patcher, nullptr, "top.zovpat", path, 0), ZOV_ERR_NONE);
    EXPECT_FALSE(jpatcher_getdirty(patcher));
    EXPECT_FALSE(jpatcher_getdirty(sub)) << "written into the same file";
    // Undoing the edit steps back past the saved state, so the subpatcher differs from its file
    // again and must be dirty, although the edit was made before the save.
    jpatchercontroller_undo(jpatcher_get_controller(sub));
    EXPECT_TRUE(jpatcher_getdirty(sub));
    std::filesystem::remove_all(real);
}

} // namespace
