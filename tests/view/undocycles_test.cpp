/* Undo and redo as the Edit menu and its keys send them (the view's "undo" and "redo"), walked
   back and forth many times over the edits a person makes on the canvas: a typed new box, a
   move, a deletion, a paste, a connection and a retyped box, each made through the canvas's
   own gestures and keys. Every walk back must end in the very text the patcher saved before
   the edit, every walk forward in the text it saved after. */
#include "textediting.h"

#include <ostream>
#include <string>

#include "box/boxaccessors.h"
#include "editing/controller.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"

using namespace zovtest;
using juce::KeyPress;
using Mods = juce::ModifierKeys;

namespace {

const Mods kLeft(Mods::leftButtonModifier);

/* The view's patcher starts with two object boxes joined by one cord: obj-1 ("typedthing 1 2",
   two outlets) above obj-2 ("typedthing 1"). The gestures are public for the table's edits. */
class UndoCycles : public TextEditing {
public:
    void SetUp() override
    {
        TextEditing::SetUp();
        upper = objectBox(std::string(kTypedObject) + " 1 2", 40, 40, "obj-1");
        lower = objectBox(std::string(kTypedObject) + " 1", 40, 160, "obj-2");
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        ASSERT_EQ(jpatcher_connectobj(patcher, &upper->b_ob, 0, &lower->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    }

    void TearDown() override
    {
        Mods::currentModifiers = {};
        TextEditing::TearDown();
    }

    using TextEditing::press;
    using TextEditing::view;
    using TextEditing::patcher;

    /* A mouse event through the canvas's window peer at a canvas point. */
    void mouse(double cx, double cy, Mods mods)
    {
        int px = 0, py = 0;
        canvas()->canvasToComponentPosition(canvas(), cx, cy, px, py);
        clock += 50;
        Mods::currentModifiers = mods;
        canvas()->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                              {static_cast<float>(px), static_cast<float>(py)}, mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, clock);
    }

    void click(double cx, double cy)
    {
        clock += 1000; // never the second click of a double click
        mouse(cx, cy, {});
        mouse(cx, cy, kLeft);
        mouse(cx, cy, {});
    }

    void doubleClick(double cx, double cy)
    {
        click(cx, cy);
        mouse(cx, cy, kLeft);
        mouse(cx, cy, {});
    }

    void drag(double fromX, double fromY, double toX, double toY)
    {
        clock += 1000;
        mouse(fromX, fromY, {});
        mouse(fromX, fromY, kLeft);
        mouse((fromX + toX) / 2, (fromY + toY) / 2, kLeft);
        mouse(toX, toY, kLeft);
        mouse(toX, toY, {});
    }

    /* A click in the middle of a box's top, where its body is. */
    void clickOn(t_jbox *b)
    {
        const t_rect r = rectOf(b);
        click(r.x + r.width / 2, r.y + 8);
    }

    /* Types at the end of the box being edited and ends the edit with Return. */
    void typeAndReturn(const std::string &text)
    {
        zov::view::BoxComponent *editing = canvas()->getCurrentEditBox();
        ASSERT_NE(editing, nullptr);
        auto *b = reinterpret_cast<t_jbox *>(editing->getObject());
        editor(b)->moveCaretToEnd();
        type(b, text);
        editor(b)->keyPressed(KeyPress(KeyPress::returnKey));
        EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    }

    static t_rect rectOf(t_jbox *b)
    {
        t_rect r{};
        jbox_get_patching_rect(&b->b_ob, &r);
        return r;
    }

    std::string saved() const { return savedText(patcher); }

    /* A view command as a menu item sends it: its name with the item's id. */
    void command(const char *name) const
    {
        t_atom id = zov::longAtom(0);
        typedmess(view, gensym(name), 1, &id);
    }

    /* `count` steps undone and redone through the view, `cycles` times. */
    void walk(long count, int cycles, const std::string &before, const std::string &after)
    {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            for (long i = 0; i < count; ++i)
                object_method(view, gensym("undo"));
            ASSERT_EQ(saved(), before) << "walked back " << cycle + 1 << " times";
            for (long i = 0; i < count; ++i)
                object_method(view, gensym("redo"));
            ASSERT_EQ(saved(), after) << "walked forward " << cycle + 1 << " times";
        }
    }

    t_jbox *upper = nullptr;
    t_jbox *lower = nullptr;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

struct Edit {
    const char *name;
    long steps; // undo steps the edit makes
    void (*make)(UndoCycles &);
    const char *step; // the name of its last step (a paste's comes from the interface file)
};

void PrintTo(const Edit &edit, std::ostream *out) { *out << edit.name; }

class EachEdit : public UndoCycles, public ::testing::WithParamInterface<Edit> {};

void typedNewBox(UndoCycles &t)
{
    t.doubleClick(260, 100);
    t.typeAndReturn("typedthing b b");
}

void move(UndoCycles &t)
{
    const t_rect r = UndoCycles::rectOf(t.upper);
    t.drag(r.x + 50, r.y + 8, r.x + 130, r.y + 48);
}

void deletion(UndoCycles &t)
{
    t.clickOn(t.upper);
    t.press(KeyPress(KeyPress::deleteKey));
}

void paste(UndoCycles &t)
{
    t.clickOn(t.upper);
    t.command("copy");
    t.command("paste");
}

void connection(UndoCycles &t)
{
    // From the upper box's second outlet to the lower box's inlet.
    const juce::Point<double> from = UndoCycles::port(t.view, t.upper, true, 1);
    const juce::Point<double> to = UndoCycles::port(t.view, t.lower, false, 0);
    t.drag(from.x, from.y, to.x, to.y);
}

void retyped(UndoCycles &t)
{
    const t_rect was = UndoCycles::rectOf(t.upper);
    t.clickOn(t.upper);
    t.press(KeyPress(KeyPress::returnKey));
    t.typeAndReturn(" 3");
    // Entering the new text makes the box again in its place: the edits after this one work on
    // the new box, the old one is freed.
    t.upper = nullptr;
    for (t_object *b = jpatcher_get_firstobject(t.patcher); b; b = jbox_get_nextobject(b)) {
        const t_rect r = UndoCycles::rectOf(reinterpret_cast<t_jbox *>(b));
        if (r.x == was.x && r.y == was.y)
            t.upper = reinterpret_cast<t_jbox *>(b);
    }
    ASSERT_NE(t.upper, nullptr);
}

const Edit kEdits[] = {{"TypedNewBox", 2, &typedNewBox, "typing"}, {"Connection", 1, &connection, "connect"},
                      {"Move", 1, &move, "Move box"},         {"Paste", 1, &paste, ""},
                      {"RetypedBox", 1, &retyped, "typing"},   {"Deletion", 1, &deletion, "removeobject"}};

TEST_P(EachEdit, EndsWhereItStartedAfterAnyNumberOfUndoAndRedoWalks)
{
    const Edit &edit = GetParam();
    const std::string before = saved();
    edit.make(*this);
    const std::string after = saved();
    ASSERT_TRUE(after != before) << "the edit changed nothing";
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), edit.step) << "the gesture made another edit";
    // One step per gesture, and the history holds nothing else.
    long made = 0;
    while (jpatchercontroller_canundo(controller()) && jpatchercontroller_undo(controller()) == 0)
        ++made;
    ASSERT_EQ(made, edit.steps);
    ASSERT_EQ(saved(), before);
    for (long i = 0; i < made; ++i)
        object_method(view, gensym("redo"));
    ASSERT_EQ(saved(), after);
    walk(made, 25, before, after);
}

INSTANTIATE_TEST_SUITE_P(Canvas, EachEdit,
                         ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

/* The sequence a person tried first: a new box typed into, then undo, undo, redo, redo, a
   thousand times over. */
TEST_F(UndoCycles, AThousandWalksOverATypedNewBoxEndInTheSameFile)
{
    const std::string before = saved();
    doubleClick(260, 100);
    typeAndReturn("typedthing b b");
    const std::string after = saved();
    ASSERT_STREQ(jpatchercontroller_topundoname(controller()), "typing");
    walk(2, 1000, before, after);
    EXPECT_EQ(jpatcher_get_count(patcher), 3);
}

/* A whole session of the edits above, one after another (a typed new box, a connection, a
   move of a connected box, a paste, a retyped box, a deletion), then walked all the way back and forth a
   thousand times: each walk back ends in the patcher saved before the session, each walk
   forward in the one saved after it. */
TEST_F(UndoCycles, AThousandWalksOverASessionOfBoxesCordsAndMovesEndInTheSameFile)
{
    const std::string before = saved();
    for (const Edit &edit : kEdits) {
        // Each edit starts with nothing selected, as in the table.
        canvas()->getSelectedBoxes().deselectAll();
        canvas()->getSelectedLines().deselectAll();
        edit.make(*this);
        ASSERT_STREQ(jpatchercontroller_topundoname(controller()), edit.step) << edit.name;
    }
    const std::string after = saved();
    long steps = 0;
    while (jpatchercontroller_canundo(controller()) && jpatchercontroller_undo(controller()) == 0)
        ++steps;
    ASSERT_EQ(steps, 7) << "one step per edit, two for the typed new box";
    ASSERT_EQ(saved(), before);
    for (long i = 0; i < steps; ++i)
        object_method(view, gensym("redo"));
    ASSERT_EQ(saved(), after);
    walk(steps, 1000, before, after);
}

} // namespace
