/* The preset box's drawing, rendered into an image: squares in their slots' state colours, the
   hovered square's hint colour by the modifier keys held, its outline and its label only in a
   locked view, and the label's placement beside squares of each size. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/jgraphics.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/presettest.h"

namespace {

using zovtest::dialBox;
using zovtest::presetBox;

// Renders the preset box into a 100 by 40 image and judges single pixels against expected colours.
// The fixture's made() builds the patcher and gives the box opaque colours, paint() draws the
// box's present state into surface_, and pixel() reads from that surface, so a paint must come
// before the first read and again after each change. Hovering and pressing go through the box's
// real mouse handlers. The last two tests also call the label's placement and text functions
// directly, since pixels would not show exact rectangles or byte counts.
constexpr long kShift = 2, kOption = 8;

/* c drawn over an opaque background. */
t_jrgba over(const t_jrgba &c, const t_jrgba &bg)
{
    // Each channel is weighted by c's alpha and the background by the rest: red 0.79 at alpha 0.4
    // over 0.94 gives 0.316 + 0.564 = 0.88. The result is opaque because the background is taken
    // to be.
    return {c.red * c.alpha + bg.red * (1 - c.alpha), c.green * c.alpha + bg.green * (1 - c.alpha),
            c.blue * c.alpha + bg.blue * (1 - c.alpha), 1.0};
}

// Scales only the alpha. The colour comes in by value, so constants such as kActive can be passed
// without being changed.
t_jrgba times(t_jrgba c, double alpha)
{
    c.alpha *= alpha;
    return c;
}

::testing::AssertionResult near(const t_jrgba &seen, const t_jrgba &expected)
{
    // Two and a half steps of an 8-bit channel, about 0.0098, absorb rounding in the image. The
    // expected colour's alpha is not looked at; the seen pixel must simply be opaque.
    const double tolerance = 2.5 / 255;
    if (std::fabs(seen.red - expected.red) <= tolerance && std::fabs(seen.green - expected.green) <= tolerance &&
        std::fabs(seen.blue - expected.blue) <= tolerance && seen.alpha > 0.99)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen " << seen.red << " " << seen.green << " " << seen.blue
                                         << ", expected " << expected.red << " " << expected.green << " "
                                         << expected.blue;
}

/* Opaque colours far enough apart that a pixel tells which was drawn. */
const t_jrgba kBg{0.94, 0.94, 0.94, 1}, kText{0.5, 0.5, 0.5, 1}, kStored{0.41, 0.41, 0.41, 1},
    kActive{0.79, 0.83, 1, 1}, kEmpty{0.2, 0.6, 0.3, 1};

class PresetPaint : public zovtest::PresetTest {
protected:
    // The surface goes before the base fixture is torn down. It is still null in a test that never
    // painted, hence the check.
    void TearDown() override
    {
        if (surface_)
            jgraphics_surface_destroy(surface_);
        zovtest::PresetTest::TearDown();
    }

    /* A 100 by 40 box (8 columns, 3 rows of 8-pixel squares at a pitch of 12), in the
       colours above unless it keeps its own. */
    t_jpreset *made(bool ownColours = false)
    {
        t_jpatcher *p = patcherOf(presetBox("preset", R"(, "patching_rect": [0, 0, 100, 40])") + "," + dialBox("d1", 1));
        t_jpreset *x = presetOf(p);
        const struct {
            const char *name;
            t_jrgba c;
        } colours[] = {{"bgcolor", kBg}, {"textcolor", kText}, {"stored1", kStored}, {"active1", kActive},
                       {"emptycolor", kEmpty}};
        // Each colour is sent as a message such as "bgcolor 0.940000 0.940000 0.940000 1.", with
        // alpha fixed at 1 so that a painted pixel equals the colour itself.
        for (const auto &colour : colours)
            if (!ownColours)
                send(x, std::string(colour.name) + " " + std::to_string(colour.c.red) + " " +
                            std::to_string(colour.c.green) + " " + std::to_string(colour.c.blue) + " 1.");
        return x;
    }

    void paint(t_jpreset *x, bool locked)
    {
        // A test may paint many times. The former image is dropped here, so pixel() sees only the
        // latest drawing.
        if (surface_)
            jgraphics_surface_destroy(surface_);
        surface_ = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 40);
        t_jgraphics *g = jgraphics_create(surface_);
        zov::objects::presetPaint(x, g, 100, 40, locked);
        jgraphics_destroy(g);
    }

    t_jrgba pixel(int px, int py) const
    {
        // Starts with alpha 0, so a read that fills nothing in cannot pass near().
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface_, px, py, &c);
        return c;
    }

    /* Slot n's square centre and its left edge, at the square's middle height. */
    static int centreX(long n) { return static_cast<int>(4 + ((n - 1) % 8) * 12 + 4); }
    static int leftX(long n) { return static_cast<int>(4 + ((n - 1) % 8) * 12); }
    // Slots count from 1 and wrap after 8 columns: slot 9 gives (9 - 1) / 8 = 1, so 4 + 12 + 4 =
    // 20.
    static int middleY(long n) { return static_cast<int>(4 + ((n - 1) / 8) * 12 + 4); }

    t_jsurface *surface_ = nullptr;
};

TEST_F(PresetPaint, SquaresShowTheirSlotsStates)
{
    t_jpreset *x = made();
    send(x, "store 3");
    send(x, "store 5");
    // Recalling slot 5 makes it the current one, while slot 3 stays merely stored.
    send(x, "5");
    paint(x, false);
    EXPECT_TRUE(near(pixel(centreX(1), 8), kEmpty));
    EXPECT_TRUE(near(pixel(centreX(3), 8), kStored));
    EXPECT_TRUE(near(pixel(centreX(5), 8), kActive)) << "the current slot";
    // The press recalls slot 3 at once, but the pressed state wins over the current one until the
    // release. The darker active colour is therefore expected first and the plain one after the
    // mouse goes up.
    zov::objects::presetMouseDown(x, nullptr, {static_cast<double>(centreX(3)), 8}, 0);
    paint(x, false);
    t_jrgba pressed = kActive;
    jgraphics_jrgba_set_brightness(&pressed, 0.4);
    EXPECT_TRUE(near(pixel(centreX(3), 8), pressed));
    zov::objects::presetMouseUp(x, nullptr, {static_cast<double>(centreX(3)), 8}, 0);
    paint(x, false);
    EXPECT_TRUE(near(pixel(centreX(3), 8), kActive)) << "recalled by the click";
    EXPECT_TRUE(near(pixel(centreX(5), 8), kStored));
    /* The gap between squares and the margin show the background. */
    EXPECT_TRUE(near(pixel(14, 8), kBg));
    // This point lies in the margin of 4. The x of 14 above lies between square 1, which ends at
    // 11, and square 2, which begins at 16.
    EXPECT_TRUE(near(pixel(1, 1), kBg));
    /* Slot 9 begins the second row. */
    EXPECT_TRUE(near(pixel(centreX(9), middleY(9)), kEmpty));
    EXPECT_EQ(middleY(9), 20);
}

TEST_F(PresetPaint, ABoxNeverGivenColoursPaintsItsDefaults)
{
    t_jpreset *x = made(true);
    send(x, "store 2");
    paint(x, false);
    const t_jrgba background = pixel(1, 1), empty = pixel(centreX(1), 8), stored = pixel(centreX(2), 8);
    for (const t_jrgba &c : {background, empty, stored})
        EXPECT_GT(c.alpha, 0.99) << "a colour left transparent";
    // Only the differences between the default colours are checked, not their values, so a default
    // may change as long as the squares remain distinguishable.
    EXPECT_FALSE(near(empty, background)) << "an empty square shows on the background";
    EXPECT_FALSE(near(stored, empty)) << "a stored square shows unlike an empty one";
}

TEST_F(PresetPaint, TheHoveredSquareHintsWhatAClickWouldDoInALockedView)
{
    t_jpreset *x = made();
    send(x, "store 2");
    // Asks the box for the slot's state instead of assuming whether a store makes the slot
    // current.
    const t_jrgba own = zov::objects::presetSlotState(x, 2) == 1 ? kActive : kStored;
    const struct {
        long modifiers;
        t_jrgba hint;
        const char *what;
    } rows[] = {
        {0, own, "recall: the state colour"},
        {kShift, over(times(kActive, 0.4), kBg), "store"},
        {kShift | kOption, over(times(kEmpty, 0.4), kBg), "clear"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        zov::objects::presetMouseMove(x, nullptr, {static_cast<double>(centreX(2)), 8}, row.modifiers);
        paint(x, true);
        EXPECT_TRUE(near(pixel(centreX(2), 8), row.hint));
        t_jrgba outline{};
        // The outline is derived from the state colour, not from the hint, so it is the same in
        // all three rows.
        jgraphics_jrgba_contrasting(&outline, &own, 0.4);
        EXPECT_TRUE(near(pixel(leftX(2), 8), outline)) << "the outline, contrasting with the state colour";
        // The mouse has not moved since the locked paint, so the missing hint and outline come
        // from the view being unlocked alone.
        paint(x, false);
        EXPECT_TRUE(near(pixel(centreX(2), 8), own)) << "unlocked: no hint";
        EXPECT_TRUE(near(pixel(leftX(2), 8), own)) << "unlocked: no outline";
    }
}

TEST_F(PresetPaint, TheLabelShowsBesideTheHoveredSquareUnlessItsTextIsTransparent)
{
    t_jpreset *x = made();
    zov::objects::presetMouseMove(x, nullptr, {static_cast<double>(centreX(2)), 8}, 0);
    /* Above the squares' row, right of square 2: inside the label's rounded background. */
    const int px = leftX(3) + 2, py = 3;
    paint(x, false);
    EXPECT_TRUE(near(pixel(px, py), kBg)) << "no label in an unlocked view";
    paint(x, true);
    EXPECT_FALSE(near(pixel(px, py), kBg)) << "the label's background";
    send(x, "textcolor 0. 0. 0. 0.");
    paint(x, true);
    EXPECT_TRUE(near(pixel(px, py), kBg)) << "a transparent text colour draws no label";
    t_jrgba outline{};
    // Nothing is stored here, so slot 2 has the empty colour and the outline contrasts with that.
    jgraphics_jrgba_contrasting(&outline, &kEmpty, 0.4);
    EXPECT_TRUE(near(pixel(leftX(2), 8), outline)) << "the outline still is drawn";
}

TEST_F(PresetPaint, TheLabelGoesInsideBesideOrAroundTheSquareByItsSize)
{
    t_jpreset *x = made(); /* spacing 4 */
    // Text that fits gives a label as large as the square, with flags 0. Beside a 20-pixel square
    // at 4 it begins at 4 + 20 + 4 = 28. At 76 the right side would begin at 100, the box's edge,
    // so it goes left to 76 - 4 - 20 = 52. Near the bottom it moves up until the text's height
    // fits: 30 - 14 = 16.
    struct Case {
        const char *what;
        long side;
        double w, h;
        t_pt corner;
        double tw, th;
        t_rect rect;
        long flags;
    } cases[] = {
        {"inside a big square", 40, 200, 100, {4, 4}, 20, 14, {4, 4, 40, 40}, 0},
        {"a square to the right", 20, 200, 100, {4, 4}, 19, 14, {28, 4, 20, 20}, 0},
        {"a square to the left at the right edge", 20, 100, 100, {76, 4}, 19, 14, {52, 4, 20, 20}, 0},
        {"moved up at the bottom", 20, 200, 30, {4, 20}, 19, 14, {28, 16, 20, 20}, 0},
        {"as wide as the text to the right", 8, 200, 40, {4, 4}, 30, 14, {16, 4, 30, 14}, 3},
        {"as wide as the text to the left", 8, 100, 40, {88, 4}, 30, 14, {54, 4, 30, 14}, 3},
        {"no room left: right after all, cut", 8, 100, 40, {16, 4}, 90, 14, {28, 4, 70, 14}, 3},
        {"no room either side: the wider left", 8, 100, 40, {64, 4}, 90, 14, {2, 4, 58, 14}, 3},
        {"at least as tall as the square", 20, 200, 100, {4, 4}, 60, 14, {28, 4, 60, 20}, 3},
    };
    // Wider text takes its own width, with flags 3: left of 88 it begins at 88 - 4 - 30 = 54. Text
    // of 90 fits on neither side in the two cut cases, so the wider side is taken and 2 pixels are
    // left at the box's edge: 100 - 28 - 2 = 70 to the right, 64 - 4 - 2 = 58 to the left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        x->p_bubblesize = static_cast<int32_t>(c.side);
        const zov::objects::PresetLabel label = zov::objects::presetLabelPlacement(x, c.w, c.h, c.corner, c.tw, c.th);
        EXPECT_EQ(label.rect.x, c.rect.x);
        EXPECT_EQ(label.rect.y, c.rect.y);
        EXPECT_EQ(label.rect.width, c.rect.width);
        EXPECT_EQ(label.rect.height, c.rect.height);
        EXPECT_EQ(label.flags, c.flags);
    }
}

/* A storage stand-in that names every slot with a 10 KB text of two-byte characters. */
struct LongNamer {
    // The object header must come first, since the allocated instance is handled as a t_object.
    t_object ob;
};

t_symbol *longName(LongNamer *, void *)
{
    static t_symbol *const name = [] {
        std::string text;
        while (text.size() < 10000)
            text += "\xC3\xA9";
        return gensym(text.c_str());
    }();
    return name;
}

TEST_F(PresetPaint, LongSlotNamesAreCutWhereACharacterBegins)
{
    t_jpreset *x = made();
    // The class is made and registered once per process, however often the test runs.
    static t_class *const namer = [] {
        t_class *c = class_new("presetpaint_longnamer", nullptr, nullptr, sizeof(LongNamer), nullptr, 0);
        class_addmethod(c, zov::asMethod(&longName), "slotname_get", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *storage = static_cast<t_object *>(object_alloc(namer));
    t_object *kept = x->p_storage;
    x->p_storage = storage;
    const std::string label = zov::objects::presetSlotLabel(x, 3);
    zov::objects::presetMouseMove(x, nullptr, {static_cast<double>(centreX(3)), 8}, 0);
    paint(x, true); /* a label of that text draws without a fault */
    x->p_storage = kept;
    object_free(storage);
    EXPECT_EQ(label.rfind("3: \xC3\xA9", 0), 0u);
    EXPECT_EQ(label.size(), 255u) << "3, the colon and space, then 126 whole characters";
    // 3 + 126 * 2 = 255 bytes. The last is the second byte of a character; one byte more would
    // have left a lone 0xC3.
    EXPECT_EQ(static_cast<unsigned char>(label.back()), 0xA9);
}

} // namespace
