/* Transactions: nesting, names, empty and cancelled ones, and the serial numbers and dirty
   state of the commands they push. */
#include "box/boxaccessors.h"
#include "editing/editingtest.h"

#include "editing/undointernal.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/atomaccessors.h"
#include "patcher/dependencies.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

using namespace zovtest;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class Transactions : public EditingTest {};

TEST_F(Transactions, OnlyTheOutermostEndPushesAndTheInnerNameIsIgnored)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    EXPECT_EQ(jpatchercontroller_begintransaction(c, "outer"), 0);
    EXPECT_EQ(jpatchercontroller_begintransaction(c, "inner"), 0);
    // The move happens two levels deep, yet its record ends up in the one command that the outer
    // end pushes.
    move(b, 50, 50);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_FALSE(jpatchercontroller_canundo(c)) << "the outer level is still open";
    EXPECT_TRUE(jpatchercontroller_insidetransaction(c));
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_TRUE(jpatchercontroller_canundo(c));
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "outer");
    EXPECT_EQ(jpatchercontroller_endtransaction(c), -1) << "a second end after the outermost";
    EXPECT_FALSE(jpatchercontroller_insidetransaction(c));
}

TEST_F(Transactions, EmptyAndCancelledTransactionsLeaveNoCommand)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    struct Case {
        const char *name;
        // The two cancelling cases move the box to x 70 first, so x tells whether the change was
        // kept (70) or undone (10).
        int how; // 0 end without records, 1 cancel keeping the change, 2 cancel undoing it
        double x;
    } cases[] = {{"empty", 0, 10}, {"cancel", 1, 70}, {"cancel undo", 2, 10}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        jpatchercontroller_begintransaction(c, k.name);
        if (k.how)
            move(b, 70, 10);
        if (k.how == 0)
            EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
        else
            EXPECT_EQ(jpatchercontroller_canceltransaction(c, k.how == 2), 0);
        EXPECT_FALSE(jpatchercontroller_insidetransaction(c));
        EXPECT_FALSE(jpatchercontroller_canundo(c));
        EXPECT_EQ(rect(b).x, k.x);
        // The transaction is closed by now, so there is nothing left to cancel.
        EXPECT_EQ(jpatchercontroller_canceltransaction(c, 0), -1);
        // Puts the box back at 10, 10 for the next case. This is done outside a transaction and
        // leaves no command, which the next round's canundo check depends on.
        t_rect back = {10, 10, rect(b).width, rect(b).height};
        jbox_set_rect_for_sym(&b->b_ob, gensym("patching_rect"), &back);
    }
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 0);
}

TEST_F(Transactions, CancelInsideANestKeepsTheOuterOpen)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    jpatchercontroller_begintransaction(c, "outer");
    jpatchercontroller_begintransaction(c, "inner");
    move(b, 30, 30);
    // The flag asks for the change to be undone, but at an inner level it has no effect. The
    // record stays with the outer transaction, whose end then pushes a command.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c, 1), 0);
    EXPECT_TRUE(jpatchercontroller_insidetransaction(c));
    EXPECT_EQ(rect(b).x, 30) << "an inner cancel undoes nothing";
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_TRUE(jpatchercontroller_canundo(c));
}

TEST_F(Transactions, ADragOfManyMovesIsOneCommandWithOneRecordEachWay)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    jpatchercontroller_begintransaction(c, "drag");
    // The last step is i = 50, which leaves the box at 10 + 50 = 60 and 10 + 100 = 110.
    for (int i = 1; i <= 50; ++i)
        move(b, 10 + i, 10 + 2 * i);
    jpatchercontroller_endtransaction(c);
    t_undomanager *m = jpatchercontroller_getundomanager(c);
    ASSERT_TRUE(undomanager_canundo(m));
    // The drag is the one command in the history, so it sits at index 0. Its single undo record
    // has to hold the position before the first move and its single do record the one after the
    // last, as the undo and redo below show.
    t_undoable_command *cmd = static_cast<t_undoable_command *>(linklist_getindex(m->undostack, 0));
    EXPECT_EQ(linklist_getsize(undoable_command_getdolist(cmd)), 1);
    EXPECT_EQ(linklist_getsize(undoable_command_getundolist(cmd)), 1);
    EXPECT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(rect(b).x, 10);
    EXPECT_EQ(rect(b).y, 10);
    EXPECT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(rect(b).x, 60);
    EXPECT_EQ(rect(b).y, 110);
}

TEST_F(Transactions, UndoAndRedoAreRefusedWhileATransactionIsOpen)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    // One finished command is needed here, or undo would be refused merely because the history is
    // empty.
    edit(b, 20, 20);
    jpatchercontroller_begintransaction(c, "open");
    EXPECT_EQ(jpatchercontroller_undo(c), -1);
    EXPECT_EQ(jpatchercontroller_redo(c), -1);
    EXPECT_EQ(rect(b).x, 20);
    // This transaction recorded nothing, so its end pushes no command and the undo that follows
    // reaches the earlier edit.
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(rect(b).x, 10);
}

TEST_F(Transactions, SerialsRiseAboveEveryNumberGivenAndDirtyFollowsTheSavedSerial)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    edit(b, 20, 20);
    edit(b, 30, 30);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 2);
    // Changing the saved serial is followed by an explicit update of the dirty state. The undo and
    // redo calls below need none, as they refresh it themselves.
    zov::patcher::setSavedSerial(patcher, 2);
    jpatcher_updatedirty(patcher);
    EXPECT_FALSE(jpatcher_getdirty(patcher));
    jpatchercontroller_undo(c);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
    EXPECT_TRUE(jpatcher_getdirty(patcher));
    jpatchercontroller_redo(c);
    EXPECT_FALSE(jpatcher_getdirty(patcher)) << "back at the saved state";
    jpatchercontroller_undo(c);
    // The undone command 2 is dropped by this edit, but its number is not given out again: the new
    // command gets 3. If it got 2, the patcher would look saved although its content differs.
    edit(b, 40, 40);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 3) << "one above the highest ever given";
    EXPECT_FALSE(jpatchercontroller_canredo(c));
    // The top serials from here are 1 and then 0. The saved serial 2 belongs to the dropped
    // command, so neither undoing nor redoing can reach it.
    jpatchercontroller_undo(c);
    EXPECT_TRUE(jpatcher_getdirty(patcher)) << "after a branch below the saved state nothing is clean";
    jpatchercontroller_undo(c);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 0);
    EXPECT_TRUE(jpatcher_getdirty(patcher));
}

TEST_F(Transactions, NamesOfAnEmptyHistoryAndOfUnnamedCommandsAreEmpty)
{
    t_object *c = controller();
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "");
    EXPECT_STREQ(jpatchercontroller_topredoname(c), "");
    // A null name is accepted and reads back as an empty string, not as null.
    t_undoable_command *cmd = undoable_command_new(nullptr);
    EXPECT_STREQ(undoable_command_getname(cmd), "");
    undoable_command_setname(cmd, "renamed");
    EXPECT_STREQ(undoable_command_getname(cmd), "renamed");
    // This command was never pushed onto a history, so the test has to free it.
    object_free(cmd);
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    jpatchercontroller_begintransaction_localized(c, gensym("setboxrect"));
    // The name can be replaced while the transaction is open, and the pushed command takes the
    // latest one. After the end the same call fails, as the last line checks.
    EXPECT_EQ(jpatchercontroller_renametransaction_localized(c, gensym("typing")), 0);
    move(b, 11, 11);
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "typing");
    EXPECT_EQ(jpatchercontroller_renametransaction_localized(c, gensym("typing")), -1);
}

TEST_F(Transactions, ViewsHearTheOutermostBeginAndEveryOutermostClose)
{
    t_atom p = zov::objectAtom(patcher);
    // The view is made with the patcher as its argument, before any transaction begins, so that it
    // hears all of them.
    t_object *v = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &p));
    ASSERT_NE(v, nullptr);
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *c = controller();
    // Moving boxes may send the view other notes, so just those about transactions are kept, in
    // the order they came.
    auto transactionNotes = [&] {
        std::vector<std::string> notes;
        for (const std::string &n : zov::patcher::viewNotifications(v))
            if (n.find("transaction") != std::string::npos)
                notes.push_back(n);
        return notes;
    };
    // The nested pair a and b gives one begin and one end. Transactions c and d add a pair each,
    // which makes six notes.
    jpatchercontroller_begintransaction(c, "a");
    jpatchercontroller_begintransaction(c, "b");
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_begintransaction(c, "c");
    move(b, 12, 12);
    // A cancel that closes the outermost level is told to views as "endtransaction" too, so they
    // need not tell the two apart.
    jpatchercontroller_canceltransaction(c, 1);
    jpatchercontroller_begintransaction(c, "d");
    move(b, 14, 14);
    jpatchercontroller_endtransaction(c);
    const std::vector<std::string> notes = transactionNotes();
    ASSERT_EQ(notes.size(), 6u);
    // Notes at even positions are begins and those at odd positions ends, so no begin may follow
    // another without an end between them.
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NE(notes[i].find(i % 2 ? "endtransaction" : "begintransaction"), std::string::npos) << notes[i];
}

} // namespace

namespace {

/* The controller's dependency calls leave the patcher's explicit list alone and answer -1;
   the patcher's "dependency" message is what edits it. */
TEST_F(Transactions, DependencyCallsChangeNothingAndRecordNoCommand)
{
    t_object *c = controller();
    t_jpatcher *p = reinterpret_cast<t_jpatcher *>(patcher);
    // One real entry is added through the patcher, so that the removing and clearing calls below
    // have something they could take away.
    ASSERT_EQ(jpatcher_adddependency(p, gensym("a.txt"), 0), 0);
    EXPECT_EQ(jpatchercontroller_adddependency(c, gensym("b.txt"), 0), -1);
    EXPECT_EQ(jpatchercontroller_removedependencyat(c, 0), -1);
    // Index 7 lies past the single entry and index 0 names it, yet both get the same answer.
    EXPECT_EQ(jpatchercontroller_removedependencyat(c, 7), -1);
    EXPECT_EQ(jpatchercontroller_cleardependencies(c), -1);
    EXPECT_EQ(jpatcher_getnumdependencies(p), 1);
    EXPECT_FALSE(jpatchercontroller_canundo(c));
}

} // namespace
