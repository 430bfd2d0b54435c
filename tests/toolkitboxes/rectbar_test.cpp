/* The rectangle bar: which rectangle a point hits, the rectangles "addrect" accepts, the
   notifications of a click, what is drawn for highlighted and unset rectangles, and the hover
   caption it asks for. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/rectbar.h"
#include "toolkitboxestest.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace zovtest {
namespace {

/* What a "caption" object was last asked: the window layer's class takes "show" (view, anchor
   in screen coordinates, text, text colour, background, place, over tabs) and "hide". This
   suite has no window layer, so the bar's captions are these. */
struct CaptionAsked {
    // Set by "show" and cleared by "hide". Hiding leaves the other fields alone, so they still
    // describe the last caption shown.
    bool shown = false;
    t_object *view = nullptr;
    t_rect anchor{};
    std::string text;
    // Starts at -1 so that the expected place, 0, can only have come from a "show" call.
    long place = -1;
};

CaptionAsked &captionAsked()
{
    static CaptionAsked asked;
    return asked;
}

// The parameters must match what the bar sends, as the method is added without type checks. The
// rectangle and text are copied, so the test can read them after the call whatever becomes of the
// bar's own.
void rectbarCaptionShow(t_object *, t_object *view, const t_rect *r, const char *text, const t_jrgba *,
                        const t_jrgba *, long place, long)
{
    captionAsked() = {true, view, r ? *r : t_rect{}, text ? text : "", place};
}

void rectbarCaptionHide(t_object *) { captionAsked().shown = false; }

t_class *g_rectbarTestCaption = nullptr;

void *rectbarCaptionNew(t_symbol *, long, t_atom *) { return object_alloc(g_rectbarTestCaption); }

// Call this before making a bar whose captions are to be recorded, since the bar looks for the
// class when it is created. If another "caption" class is already there, nothing is registered and
// g_rectbarTestCaption stays null, which the caption test checks. Calling it again does nothing.
void registerRectbarTestCaption()
{
    if (g_rectbarTestCaption || class_findbyname(gensym("nobox"), gensym("caption")))
        return;
    t_class *c = class_new("caption", zov::asMethod(&rectbarCaptionNew), nullptr, sizeof(t_object), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&rectbarCaptionShow), "show", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbarCaptionHide), "hide", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_rectbarTestCaption = c;
}

/* The bar's mouse call with a view, as the view makes it. */
void rectbarMouseIn(t_rectbar *bar, t_object *view, const char *which, double x, double y)
{
    using Mouse = void (*)(t_object *, t_object *, t_pt, long);
    // The handler is looked up by name and cast to its real signature, so the call can carry a
    // view, which the caption needs for its screen position. The last argument, the modifiers, is
    // 0.
    auto handler = reinterpret_cast<Mouse>(reinterpret_cast<void (*)()>(zgetfn(&bar->r_box.b_ob, gensym(which))));
    // A failed ASSERT here leaves this helper but not the test that called it.
    ASSERT_NE(handler, nullptr) << which;
    handler(&bar->r_box.b_ob, view, t_pt{x, y}, 0);
}

class RectBar : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        // Three clearly different colours let the drawing test tell background from rectangle. The
        // box starts at 0, 0, so positions in the canvas are also positions in the bar.
        t_jbox *b = make(R"({"zovclass": "rectbar", "patching_rect": [0, 0, 100, 20], "bgcolor": [0, 0, 1, 1],
                             "color": [1, 0, 0, 1], "color2": [0, 1, 0, 1]})");
        ASSERT_NE(b, nullptr);
        bar = reinterpret_cast<t_rectbar *>(b);
    }
    // Takes raw atoms, so that a test can send lists that are too short or of the wrong types,
    // which the named form below cannot express.
    void addrect(const std::vector<t_atom> &atoms)
    {
        object_method_typed(bar, gensym("addrect"), static_cast<long>(atoms.size()),
                            const_cast<t_atom *>(atoms.data()), nullptr);
    }
    void addrect(const char *name, double start, double end, t_atom_long value) { addrectTo(bar, name, start, end, value); }
    static void addrectTo(t_rectbar *to, const char *name, double start, double end, t_atom_long value)
    {
        t_atom atoms[4] = {zov::symbolAtom(gensym(name)), zov::floatAtom(start), zov::floatAtom(end), zov::longAtom(value)};
        object_method_typed(to, gensym("addrect"), 4, atoms, nullptr);
    }
    t_atom_long valueOf(const char *name)
    {
        // -7 is a value no test stores. An unknown name is expected to read as 0, so a -7 coming
        // back would mean that "getvalue" never wrote its answer.
        t_atom_long v = -7;
        object_method(bar, gensym("getvalue"), gensym(name), &v);
        return v;
    }
    t_rectbar *bar = nullptr;
};

TEST_F(RectBar, APointHitsTheRectangleOverItInTheStripOrTheGrownOne)
{
    addrect("a", 10, 40, 1);
    addrect("b", 50, 80, 0);
    struct Case {
        const char *what;
        char expand;
        t_atom_long highlighted;
        double x, y;
        t_atom_long hit;
    } cases[] = {
        {"inside a, in the strip", 1, -1, 25, 3, 0},
        {"on a's left edge (strict)", 1, -1, 10, 3, -1},
        {"on a's right edge (strict)", 1, -1, 40, 3, -1},
        {"between the two", 1, -1, 45, 3, -1},
        {"the strip's bottom row", 1, -1, 60, 5, 1},
        {"below the strip, nothing grown", 1, -1, 25, 12, -1},
        {"below the strip inside the grown a", 1, 0, 25, 12, 0},
        {"below the strip beside the grown a", 1, 0, 60, 12, -1},
        {"without expand the whole height", 0, -1, 25, 12, 0},
        {"past every rectangle", 1, -1, 95, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The state is written straight into the bar, so each case tests the hit rule by itself
        // without mouse moves before it. r_mouseover is the index of the highlighted rectangle, or
        // -1 for none.
        bar->r_expand = c.expand;
        bar->r_mouseover = c.highlighted;
        EXPECT_EQ(rectbar_hittest(bar, c.x, c.y), c.hit);
    }
    // Moving the mouse: into the strip, down inside the grown rectangle, then down beside it.
    bar->r_expand = 1;
    bar->r_mouseover = -1;
    // Each step starts from the highlight the last one left. At (25, 18) the point is below the
    // strip, but a is already highlighted and grown, so it stays hit. At (60, 18) b lies above but
    // has not grown, so nothing is hit.
    const std::pair<t_pt, t_atom_long> path[] = {{{25, 3}, 0}, {{25, 18}, 0}, {{60, 18}, -1}};
    for (const auto &[at, highlighted] : path) {
        mouse(&bar->r_box.b_ob, "mousemove", at.x, at.y);
        EXPECT_EQ(bar->r_mouseover, highlighted) << at.x << "," << at.y;
    }
}

TEST_F(RectBar, AddrectReplacesByNameAndRefusesBadRectanglesAndAFiftieth)
{
    addrect("a", 10, 40, 1);
    // The same name replaces the rectangle instead of adding one: the range becomes 20 to 30, the
    // count stays 1 and the value stays 1.
    addrect("a", 20, 30, -1);
    EXPECT_EQ(bar->r_count, 1);
    EXPECT_EQ(bar->r_starts[0], 20);
    EXPECT_EQ(bar->r_ends[0], 30);
    EXPECT_EQ(valueOf("a"), 1) << "a value of -1 keeps the value";
    addrect({zov::symbolAtom(gensym("a")), zov::floatAtom(1), zov::floatAtom(2)});
    EXPECT_EQ(valueOf("a"), 0) << "a missing value counts as 0";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In order: a start that is not a number, an infinite end, a number where the name belongs,
    // and a missing end. None may change the count.
    const std::vector<std::vector<t_atom>> refused = {
        {zov::symbolAtom(gensym("n")), zov::floatAtom(nan), zov::floatAtom(5)},
        {zov::symbolAtom(gensym("n")), zov::floatAtom(0), zov::floatAtom(std::numeric_limits<double>::infinity())},
        {zov::longAtom(3), zov::floatAtom(0), zov::floatAtom(5)},
        {zov::symbolAtom(gensym("n")), zov::floatAtom(0)},
    };
    for (const auto &atoms : refused)
        addrect(atoms);
    EXPECT_EQ(bar->r_count, 1);
    // With a already there, r1 to r48 bring the count to 49 and the bar is full. The calls for r49
    // to r59 must be refused without harming the others, so r48 still answers 1 and r49 reads as
    // 0, like any unknown name.
    for (int i = 1; i < 60; ++i)
        addrect(("r" + std::to_string(i)).c_str(), i, i + 0.5, 1);
    EXPECT_EQ(bar->r_count, RECTBAR_MAX);
    EXPECT_EQ(valueOf("r48"), 1);
    EXPECT_EQ(valueOf("r49"), 0) << "the fiftieth rectangle was added";
    // "set" with a name no rectangle has changes nothing.
    object_method(bar, gensym("set"), gensym("nobody"), reinterpret_cast<void *>(1));
    EXPECT_EQ(valueOf("nobody"), 0);
    object_method(bar, gensym("clear"));
    EXPECT_EQ(bar->r_count, 0);
}

TEST_F(RectBar, AClickTogglesTheRectangleAndTellsTheOwnerInOrder)
{
    addrect("a", 10, 40, 0);
    // Attached after the rectangle has been added, so that the record begins with the mouse.
    NotificationRecorder owner(&bar->r_box.b_ob);
    mouse(&bar->r_box.b_ob, "mousedown", 25, 3);
    mouse(&bar->r_box.b_ob, "mouseup", 25, 3);
    EXPECT_EQ(owner.heard("rectbar_"), (std::vector<std::string>{"rectbar_track", "rectbar_click", "rectbar_modified"}));
    EXPECT_EQ(valueOf("a"), 1);
    // Beside every rectangle (after leaving a): only the leave's track, no click.
    mouse(&bar->r_box.b_ob, "mouseleave", 0, 0);
    // Cleared after the leave, which sends a "rectbar_track" of its own. The click beside the
    // rectangles must then add nothing.
    owner.clear();
    mouse(&bar->r_box.b_ob, "mousedown", 90, 3);
    mouse(&bar->r_box.b_ob, "mouseup", 90, 3);
    EXPECT_TRUE(owner.heard("rectbar_").empty());
    EXPECT_EQ(valueOf("a"), 1);
    // Without toggle a click is told but changes nothing.
    object_attr_setlong(bar, gensym("toggle"), 0);
    mouse(&bar->r_box.b_ob, "mousedown", 25, 3);
    mouse(&bar->r_box.b_ob, "mouseup", 25, 3);
    // The track comes again because the mouse enters a anew. "rectbar_modified" is missing since
    // the value stays at 1.
    EXPECT_EQ(owner.heard("rectbar_"), (std::vector<std::string>{"rectbar_track", "rectbar_click"}));
    EXPECT_EQ(valueOf("a"), 1);
}

TEST_F(RectBar, AnUnsetRectangleIsDrawnOnlyWhileHighlightedAndGrown)
{
    /* State 0 draws in the colour of state 0, the bar's own: an unset rectangle shows only as
       the grown highlight below the strip. */
    addrect("set", 10, 40, 1);
    addrect("unset", 50, 80, 0);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    zov::view::PatcherComponent *c = canvas(view);
    c->setSize(300, 200);
    // The same area as the bar's box, so a snapshot's pixel (x, y) is the bar's point (x, y).
    const t_rect area{0, 0, 100, 20};
    // A windowless view gets no redraw requests: the box is repainted as a shown window would.
    auto at = [&](int x, int y) {
        if (zov::view::BoxComponent *bc = c->boxComponentFromBox(&bar->r_box.b_ob))
            bc->repaint();
        return c->createPatcherSnapshot(&area, false, true).getPixelAt(x, y);
    };
    const juce::Colour red(0xffff0000), blue(0xff0000ff);
    // Taken below the strip while nothing is highlighted, so it is what the bar looks like where
    // no rectangle is drawn. The cases compare with this sample rather than a fixed colour.
    const juce::Colour background = at(25, 12);
    EXPECT_NE(background, red);
    EXPECT_NE(background, blue);
    struct Look {
        const char *what;
        t_pt mouse; // where the mouse moves first; x < 0 for a leave
        int x, y;
        bool isBackground;
    } looks[] = {
        {"a set rectangle shows in the strip", {-1, 0}, 25, 2, false},
        {"nothing is drawn below the strip", {-1, 0}, 25, 12, true},
        {"a highlighted set rectangle grows to the bottom", {25, 3}, 25, 17, false},
        {"a highlighted unset rectangle grows to the bottom", {65, 3}, 65, 17, false},
        {"left, the unset one is gone again", {-1, 0}, 65, 17, true},
    };
    // The order counts: the last look checks that the leave removes the highlight the look before
    // it put on the unset rectangle.
    for (const Look &l : looks) {
        SCOPED_TRACE(l.what);
        if (l.mouse.x < 0)
            mouse(&bar->r_box.b_ob, "mouseleave", 0, 0);
        else
            mouse(&bar->r_box.b_ob, "mousemove", l.mouse.x, l.mouse.y);
        EXPECT_EQ(at(l.x, l.y) == background, l.isBackground) << at(l.x, l.y).toString();
    }
    mouse(&bar->r_box.b_ob, "mousemove", 25, 3);
    // A threshold instead of an exact colour, because the highlight is a brightened form of the
    // red.
    EXPECT_GT(at(25, 17).getRed(), 200) << "the highlight keeps the rectangle's colour, brighter";
    object_attr_setlong(bar, gensym("expand"), 0);
    EXPECT_EQ(at(25, 17), background) << "without expand nothing grows";
}

TEST_F(RectBar, HoveringASetRectangleCaptionsItAndAnUnsetOneOrALeaveHidesTheCaption)
{
    // Must come before make(): the bar creates its caption object while it is being made, and
    // r_caption is checked right after.
    registerRectbarTestCaption();
    ASSERT_NE(g_rectbarTestCaption, nullptr) << "a caption class exists here already";
    // Placed away from the origin, so that an anchor that forgot the box's own position would give
    // wrong numbers below.
    t_jbox *b = make(R"({"zovclass": "rectbar", "patching_rect": [30, 50, 100, 20]})");
    ASSERT_NE(b, nullptr);
    auto *captioned = reinterpret_cast<t_rectbar *>(b);
    ASSERT_NE(captioned->r_caption, nullptr) << "the bar made no caption object";
    addrectTo(captioned, "set", 10, 40, 1);
    addrectTo(captioned, "unset", 50, 80, 0);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    long sx = 0, sy = 0;
    // The screen position of the canvas origin, so that the expected anchor does not depend on
    // where the view lies.
    patcherview_canvas_to_screen(view, 0, 0, &sx, &sy);

    captionAsked() = {};
    rectbarMouseIn(captioned, view, "mousemove", 25, 3);
    ASSERT_TRUE(captionAsked().shown) << "a set rectangle hovered shows no caption";
    EXPECT_EQ(captionAsked().text, "Set to Default Value");
    EXPECT_EQ(captionAsked().view, view);
    EXPECT_EQ(captionAsked().place, 0) << "the caption's own place, above its anchor";
    const t_rect &a = captionAsked().anchor;
    // Screen origin, plus the box's 30, plus the rectangle's start at 10. The width is 40 - 10 =
    // 30, and the height is the bar's whole 20, not just the strip's.
    EXPECT_EQ(a.x, sx + 30 + 10.0);
    EXPECT_EQ(a.y, sy + 50.0);
    EXPECT_EQ(a.width, 30.0);
    EXPECT_EQ(a.height, 20.0);

    // Moving straight from the set to the unset rectangle must hide the caption without a leave in
    // between. It is then shown again, so that the leave has something to hide.
    rectbarMouseIn(captioned, view, "mousemove", 65, 3);
    EXPECT_FALSE(captionAsked().shown) << "an unset rectangle hovered keeps a caption";
    rectbarMouseIn(captioned, view, "mousemove", 25, 3);
    EXPECT_TRUE(captionAsked().shown);
    rectbarMouseIn(captioned, view, "mouseleave", 0, 0);
    EXPECT_FALSE(captionAsked().shown) << "the caption stays after the mouse left";
    // The caption is already hidden here, so the hover below must not bring it back.
    object_attr_setlong(captioned, gensym("showcaption"), 0);
    rectbarMouseIn(captioned, view, "mousemove", 25, 3);
    EXPECT_FALSE(captionAsked().shown) << "showcaption 0 still shows a caption";
}

} // namespace
} // namespace zovtest
