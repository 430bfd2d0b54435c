/* Random pushes, undos, redos and saves, side by side with Qt's undo stack: whether undo and
   redo are possible and whether the patcher is clean agree at every step. */
#include "editing/editingtest.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <random>

#include "object/objects.h"
#include "patcher/standins.h"

using namespace zovtest;

namespace {

class Differential : public EditingTest {};

TEST_F(Differential, UndoRedoAndCleanAgreeWithQtsUndoStack)
{
    t_jbox *b = makeAt(kPlainBox, 0, 0);
    t_object *c = controller();
    std::mt19937 random(20261215);
    for (int round = 0; round < 20; ++round) {
        QUndoStack qt;
        // Both start from an empty, clean history: a fresh patcher each round.
        object_free(patcher);
        patcher = newPatcher();
        c = controller();
        b = makeAt(kPlainBox, 0, 0);
        qt.setClean();
        zov::patcher::setSavedSerial(patcher, jpatchercontroller_topserialnumber(c));
        jpatcher_updatedirty(patcher);
        for (int step = 0; step < 200; ++step) {
            const int op = static_cast<int>(random() % 10);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " + std::to_string(op));
            if (op < 4) {
                edit(b, static_cast<double>(step), 0);
                qt.push(new QUndoCommand("move"));
            } else if (op < 6) {
                EXPECT_EQ(jpatchercontroller_undo(c) == 0, qt.canUndo());
                qt.undo();
            } else if (op < 9) {
                EXPECT_EQ(jpatchercontroller_redo(c) == 0, qt.canRedo());
                qt.redo();
            } else {
                zov::patcher::setSavedSerial(patcher, jpatchercontroller_topserialnumber(c));
                jpatcher_updatedirty(patcher);
                qt.setClean();
            }
            ASSERT_EQ(jpatchercontroller_canundo(c) != 0, qt.canUndo());
            ASSERT_EQ(jpatchercontroller_canredo(c) != 0, qt.canRedo());
            ASSERT_EQ(jpatcher_getdirty(patcher) == 0, qt.isClean());
        }
    }
}

} // namespace
