/*
 * Checks the popup menu functions by reading back the toolkit menu they build and by standing in
 * for the call that would put it on screen. The fixture installs a shower that notes the target
 * area and the item to keep visible in g_shown, then returns g_answer as the user's choice, so a
 * popup ends at once. Before each test both globals are reset and waiting console lines are read
 * away, which lets a test compare the console with its own messages. A small view class with a
 * zoom supplies the canvas to screen conversion that placing a menu near a box needs.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

#include "boxtest.h"
#include "graphics/graphicsinternal.h"
#include "graphics/jpopupmenu.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

/* What a menu was shown with, and the answer the stand-in shower gives. */
struct Shown {
    juce::Rectangle<int> area;
    int mustBeVisible = 0;
    // Tells a menu that was never shown from one shown at an empty area.
    int count = 0;
};
Shown g_shown;
// The item id the next popup reports as chosen; 0 means that nothing was chosen.
int g_answer = 0;

int recordShow(juce::PopupMenu &, const juce::PopupMenu::Options &options)
{
    g_shown.area = options.getTargetScreenArea();
    g_shown.mustBeVisible = options.getItemThatMustBeVisible();
    ++g_shown.count;
    return g_answer;
}

/* A view that places canvas (0, 0) at screen (300, 200) at its zoom. */
struct ZoomView {
    // The object header has to come first, since the kernel treats a pointer to the view as a
    // pointer to this member.
    t_object ob;
    double zoom;
};
t_class *g_viewClass = nullptr;

// At zoom 2 canvas (40, 50) becomes (300 + 80, 200 + 100) = (380, 300). The results go back
// through the two pointers.
void zoomViewCanvasToScreen(ZoomView *x, double cx, double cy, long *sx, long *sy)
{
    *sx = static_cast<long>(300 + cx * x->zoom);
    *sy = static_cast<long>(200 + cy * x->zoom);
}

void *zoomViewNew(t_symbol *, long, t_atom *) { return object_alloc(g_viewClass); }

/* The items of a menu as the toolkit holds them. */
std::vector<juce::PopupMenu::Item> itemsOf(const juce::PopupMenu &menu)
{
    // The iterator starts before the first item, so next() must succeed before getItem() is
    // called. The items are copies.
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    return items;
}

class PopupMenus : public zovtest::BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        // The suite's set-up can run again in one process, for instance with --gtest_repeat, while
        // the class stays registered. Registering it only once keeps the pointer valid for later
        // runs.
        if (g_viewClass)
            return;
        g_viewClass = class_new("graphicstest_zoomview", zov::asMethod(&zoomViewNew), nullptr, sizeof(ZoomView), nullptr,
                                ATOM_VARLIST, 0);
        // The untyped marking means that nothing checks or converts the arguments, so the
        // function's signature must match exactly what the caller passes.
        class_addmethod(g_viewClass, zov::asMethod(&zoomViewCanvasToScreen), "canvastoscreen", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_viewClass);
    }
    void SetUp() override
    {
        BoxTest::SetUp();
        zov::graphics::setMenuShower(&recordShow);
        g_shown = {};
        g_answer = 0;
        // The result is dropped on purpose: this clears lines left over from set-up or an earlier
        // test.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        zov::graphics::setMenuShower(nullptr);
        BoxTest::TearDown();
    }
    // The constructor leaves the zoom unset, so it is filled in here before the view is used. The
    // caller frees the view with object_free.
    ZoomView *zoomView(double zoom)
    {
        auto *v = static_cast<ZoomView *>(object_new_typed(gensym("nobox"), gensym("graphicstest_zoomview"), 0, nullptr));
        v->zoom = zoom;
        return v;
    }
};

TEST_F(PopupMenus, ItemsKeepTheirFlagsColoursAndTexts)
{
    t_jpopupmenu *m = jpopupmenu_create();
    const t_jrgba orange{1, 0.5, 0, 1};
    jpopupmenu_additem(m, 1, "Plain", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(m, 2, "Coloured", const_cast<t_jrgba *>(&orange), 1, 1, nullptr);
    jpopupmenu_additem(m, 0, "No id", nullptr, 0, 0, nullptr);
    // These two bytes are never valid in UTF-8. The item is still added, with the replacement
    // character U+FFFD, which is EF BF BD in UTF-8, in its text.
    jpopupmenu_additem(m, 4, "Bad \xff\xfe bytes", nullptr, 0, 0, nullptr);
    jpopupmenu_addseperator(m);
    jpopupmenu_addheader(m, "Section");
    t_jpopupmenu *sub = jpopupmenu_create();
    jpopupmenu_additem(sub, 7, "Inner", nullptr, 0, 0, nullptr);
    jpopupmenu_addsubmenu(m, "More", sub, 1);
    jpopupmenu_destroy(sub);
    // This call leaves no item behind: eight entries are asked for and seven are counted below.
    jpopupmenu_addownerdrawitem(m, 9, nullptr);

    const std::vector<juce::PopupMenu::Item> items = itemsOf(m->menu);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_TRUE(items[0].isEnabled);
    EXPECT_FALSE(items[0].isTicked);
    EXPECT_EQ(items[1].text, "Coloured");
    EXPECT_TRUE(items[1].isTicked);
    EXPECT_FALSE(items[1].isEnabled);
    // The 0.5 channel is 127.5 of 255 and rounds up to 128.
    EXPECT_EQ(items[1].colour, juce::Colour(255, 128, 0));
    EXPECT_FALSE(items[2].isEnabled) << "an id of 0 could never be told from no choice";
    EXPECT_TRUE(items[3].text.toStdString().find("\xef\xbf\xbd") != std::string::npos);
    EXPECT_TRUE(items[4].isSeparator);
    EXPECT_TRUE(items[5].isSectionHeader);
    EXPECT_EQ(items[6].text, "More");
    ASSERT_NE(items[6].subMenu, nullptr);
    EXPECT_FALSE(items[6].isEnabled);
    EXPECT_EQ(itemsOf(*items[6].subMenu).size(), 1u) << "the submenu was copied before it was destroyed";

    EXPECT_EQ(jpopupmenu_getjucemenu(m), &m->menu);
    EXPECT_EQ(itemsOf(jpopupmenu_copyjucemenu(m)).size(), 7u);
    // Clearing empties the menu but keeps the holder, which still has to be destroyed.
    jpopupmenu_clear(m);
    EXPECT_TRUE(itemsOf(m->menu).empty());
    jpopupmenu_destroy(m);
    jpopupmenu_destroy(nullptr);
}

TEST_F(PopupMenus, IconsComeFromSurfaces)
{
    t_jpopupmenu *m = jpopupmenu_create();
    t_jsurface *icon = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 6, 4);
    jpopupmenu_additem(m, 1, "Icon", nullptr, 0, 0, icon);
    // The caller's reference goes before the item is read, so the item must hold a picture that
    // does not depend on it.
    jgraphics_surface_destroy(icon);
    const std::vector<juce::PopupMenu::Item> items = itemsOf(m->menu);
    ASSERT_NE(items[0].image, nullptr);
    EXPECT_EQ(items[0].image->getDrawableBounds(), juce::Rectangle<float>(0, 0, 6, 4));
    jpopupmenu_destroy(m);
}

TEST_F(PopupMenus, StandardStyleSetsTheDarkLookAndItsSizing)
{
    const struct {
        long margin;
        double factor;
        int itemMargin;
    } cases[] = {{0, 1.5, 0}, {4, 1.4, 4}};
    for (const auto &k : cases) {
        t_jpopupmenu *m = jpopupmenu_create();
        jpopupmenu_setstandardstyle(m, 1, k.margin, 0);
        ASSERT_NE(m->lookAndFeel, nullptr);
        JPopupMenuLookAndFeel &look = *m->lookAndFeel;
        EXPECT_EQ(look.itemHeightFactor, k.factor);
        EXPECT_EQ(look.itemMargin, k.itemMargin);
        EXPECT_TRUE(look.font.isBold());
        EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(77, 77, 77));
        EXPECT_EQ(look.findColour(juce::PopupMenu::textColourId), juce::Colour(224, 224, 224));
        EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colour(255, 255, 255));
        EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId), juce::Colour(102, 102, 102));

        const int textWidth = look.font.getStringWidth("Some item");
        int width = 0, height = 0;
        look.getIdealPopupMenuItemSize("Some item", false, -1, width, height);
        EXPECT_EQ(height, juce::roundToInt(look.font.getHeight() * k.factor));
        EXPECT_EQ(width, k.margin ? textWidth + 2 * k.margin : textWidth + 2 * height);
        jpopupmenu_destroy(m);
    }
    // A size of 0 means the default, which gives the same height as 10.5.
    EXPECT_EQ(jpopupmenu_standardstyle_fontheight(1, 0), jpopupmenu_standardstyle_fontheight(1, 10.5));
    EXPECT_LT(jpopupmenu_standardstyle_fontheight(1, 10.5), jpopupmenu_standardstyle_fontheight(1, 30));
}

TEST_F(PopupMenus, UnknownStyleIsReportedAndChangesNothing)
{
    t_jpopupmenu *m = jpopupmenu_create();
    jpopupmenu_setstandardstyle(m, 2, 0, 0);
    EXPECT_EQ(m->lookAndFeel, nullptr);
    const std::vector<zovtest::Line> said = zovtest::consoleLines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "no menu style 2 defined");
    jpopupmenu_destroy(m);
}

TEST_F(PopupMenus, PlainToolkitMenusShareALookPerStyle)
{
    using zov::graphics::standardStyleLook;
    // 0.88 * 255 rounds to 224, the default text colour. Grey and no colour at all must therefore
    // find the same look, while yellow needs its own.
    const t_jrgba yellow{1, 1, 0, 1}, grey{0.88, 0.88, 0.88, 1};
    JPopupMenuLookAndFeel *a = &standardStyleLook(1, nullptr, 12);
    EXPECT_EQ(&standardStyleLook(1, nullptr, 12), a) << "no call makes a look of its own that nobody frees";
    EXPECT_EQ(&standardStyleLook(1, &grey, 12), a);
    EXPECT_NE(&standardStyleLook(1, &yellow, 12), a);
    EXPECT_NE(&standardStyleLook(1, nullptr, 13), a);
    // NaN never equals itself, so a lookup by plain comparison would miss each time and add
    // another look per call.
    EXPECT_EQ(&standardStyleLook(1, nullptr, std::nan("")), &standardStyleLook(1, nullptr, std::nan("")));
    EXPECT_EQ(a->findColour(juce::PopupMenu::headerTextColourId), juce::Colour(224, 224, 224));
    EXPECT_EQ(standardStyleLook(1, &yellow, 12).findColour(juce::PopupMenu::headerTextColourId), juce::Colour(255, 255, 0));
    EXPECT_TRUE(a->font.isBold());

    juce::PopupMenu d;
    // The unknown style is reported by this call on a menu. Asking for the look directly, as
    // below, still returns one, without the bold font.
    jpopupmenu_setstandardstyle_forjucemenu(&d, 3, nullptr, 12);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"no menu style 3 defined"});
    EXPECT_FALSE(standardStyleLook(3, nullptr, 12).font.isBold()) << "another style keeps the defaults";
}

TEST_F(PopupMenus, ShowingPlacesTheMenuAtPointsRectanglesAndBoxes)
{
    t_jpopupmenu *m = jpopupmenu_create();
    jpopupmenu_additem(m, 3, "Three", nullptr, 0, 0, nullptr);
    g_answer = 3;
    EXPECT_EQ(jpopupmenu_popup(m, t_pt{10.4, 20.5}, 3), 3);
    // Halves round up: 20.5 becomes 21, and 70.5 below becomes 71. Rounding to even would give 20
    // and 70. A point becomes an area of one pixel.
    EXPECT_EQ(g_shown.area, juce::Rectangle<int>(10, 21, 1, 1));
    EXPECT_EQ(g_shown.mustBeVisible, 3);
    g_answer = 0;
    // A height that is not a number becomes 0, so it never reaches the conversion to int, which is
    // undefined for NaN.
    EXPECT_EQ(jpopupmenu_popup_belowrect(m, t_rect{5, 6, 70.5, std::nan("")}, 0), 0);
    EXPECT_EQ(g_shown.area, juce::Rectangle<int>(5, 6, 71, 0));

    t_object *box = &makeAt(zovtest::kPlainBox, 40, 50, 60, 22)->b_ob;
    const struct {
        double zoom;
        juce::Rectangle<int> near;
        int aboveX;
    } cases[] = {
        // Near: the box's corner on the screen, its canvas size. Above: the left edge plus
        // the offset on the canvas, converted, plus the offset again.
        {1, {340, 250, 60, 22}, 300 + 40 + 10 + 10},
        {2, {380, 300, 60, 22}, 300 + 2 * (40 + 10) + 10},
    };
    for (const auto &k : cases) {
        ZoomView *v = zoomView(k.zoom);
        g_shown = {};
        jpopupmenu_popup_nearbox(m, box, &v->ob, 0);
        // Only the corner goes through the view. At zoom 2 it moves to (380, 300), while the size
        // stays 60 by 22.
        EXPECT_EQ(g_shown.area, k.near) << k.zoom;
        object_free(v);
    }
    // No view that converts: nothing is shown.
    g_shown = {};
    EXPECT_EQ(jpopupmenu_popup_nearbox(m, box, nullptr, 0), 0);
    // The return value alone proves nothing, since g_answer is 0 as well; the count shows that the
    // shower was never called.
    EXPECT_EQ(g_shown.count, 0);
    jpopupmenu_destroy(m);
}

TEST_F(PopupMenus, TheItemCallbackHearsEveryMenusListener)
{
    struct Heard {
        std::string text;
        long id = 0, active = 0, ticked = 0;
        int calls = 0;
    } heard;
    // It captures nothing, so it converts to a plain function pointer, and its state has to travel
    // through the first argument.
    auto callback = [](void *arg, const char *text, long id, long active, long ticked, long, void *) {
        auto *h = static_cast<Heard *>(arg);
        h->text = text, h->id = id, h->active = active, h->ticked = ticked;
        ++h->calls;
    };
    jpopupmenu_setitemcallback(callback, &heard);
    zov::graphics::popupMenuListener().mouseOverMenuItem(juce::String::fromUTF8("Über"), 12, true, false, false, nullptr);
    EXPECT_EQ(heard.text, "Über");
    EXPECT_EQ(heard.id, 12);
    EXPECT_EQ(heard.active, 1);
    EXPECT_EQ(heard.ticked, 0);
    // The callback is global and heard lives on this test's stack, so it must be unset before the
    // test returns, or a later report would write through a dead pointer.
    jpopupmenu_setitemcallback(nullptr, nullptr);
    zov::graphics::popupMenuListener().mouseOverMenuItem("Later", 13, true, true, false, nullptr);
    EXPECT_EQ(heard.calls, 1) << "a null callback turns the reports off";
}

} // namespace
