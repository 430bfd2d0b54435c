/* The reference views of the code-generation patchers as a person meets them, over the
   stand-in for the code-generation extension (`externals/operatorbox`: an operator box whose
   click shows the popover of "+", or opens the code patcher it names; loaded, it binds the
   operators of "dsp.ulk" by category). A click on the box shows the popover centred under it,
   and a click on the operator's name there closes it. In a "dsp.ulk" patcher, Window > Sidebar
   shows the Reference tab with its toolbar (Back, Forward and a search field) over the
   operator list; a row clicked is selected; Back makes the list again and enables Forward,
   which Forward uses up. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

bool orange(unsigned c)
{
    const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
    return r > 240 && g > 110 && g < 145 && b < 20;
}

/* Where the orange operator box shows in the shot. */
std::optional<Rect> operatorBox(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (orange(shot.at(x, y))) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

/* The lowest row of the shot that differs from its common colour, counted from its top; -1
   when every row is plain. */
int lowestMark(const Shot &shot)
{
    const unsigned plain = commonColour(shot);
    for (int y = shot.area.bottom() - 1; y >= shot.area.y; --y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) != plain)
                return y - shot.area.y;
    return -1;
}

class ReferenceJourney : public AlertAnsweringJourney {
protected:
    /* The stand-in external beside the fixtures named, the first of which starts with the
       program. */
    bool start(const std::vector<std::string> &fixtures)
    {
        const fs::path documents = zov.home() / "Documents";
        const fs::path bundle = documents / "operatorbox.zvo" / "Contents" / "Linux";
        fs::create_directories(bundle);
        fs::copy_file(ZOV_JOURNEY_OPERATORBOX, bundle / "operatorbox.so", fs::copy_options::overwrite_existing);
        for (const std::string &name : fixtures)
            fs::copy_file(fs::path(ZOV_JOURNEY_FIXTURES) / name, documents / name, fs::copy_options::overwrite_existing);
        return zov.start({(documents / fixtures.front()).string()});
    }
};

TEST_F(ReferenceJourney, TheOperatorPopoverClosesWhenItsNameIsClicked)
{
    ASSERT_TRUE(start({"operators.zovpat"}));
    PatcherWindow window(waitForWindow("operators"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    std::optional<Rect> box;
    ASSERT_TRUE(eventually([&] { return (box = operatorBox(settledShot(window.canvas()))).has_value(); }))
        << "the operator box does not show";

    const std::vector<WindowId> before = settledWindows();
    std::vector<WindowId> popover;
    ASSERT_TRUE(gestureArrives([&] { clickAt(box->centreX(), box->centreY()); },
                               [&] { return !(popover = newWindows(before)).empty(); }))
        << "a click on the operator showed no popover";
    const std::optional<Rect> area = settledAreaOf(popover.front());
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->centreX(), box->centreX(), 3) << "the popover is not centred under its box";
    EXPECT_GT(area->y, box->bottom()) << "the popover is not under its box";

    // The name is the first word of the bubble's text: 16 down for the arrow, 8 in for the border.
    clickAt(area->x + 8 + 4, area->y + 16 + 8 + 6);
    EXPECT_TRUE(eventually([&] { return newWindows(before).empty(); })) << "the popover stayed after its name was clicked";
    EXPECT_TRUE(zov.running());
}

TEST_F(ReferenceJourney, TheSidebarListsTheOperatorsAndItsToolbarGoesBackAndForward)
{
    ASSERT_TRUE(start({"codepatcher.zovpat", "dspulk.zovhelp"}));
    PatcherWindow opener(waitForWindow("codepatcher"));
    ASSERT_TRUE(opener.id() && opener.settle() && opener.focus());
    std::optional<Rect> box;
    ASSERT_TRUE(eventually([&] { return (box = operatorBox(settledShot(opener.canvas()))).has_value(); }))
        << "the operator box does not show";
    WindowId code = 0;
    ASSERT_TRUE(gestureArrives([&] { clickAt(box->centreX(), box->centreY()); }, [&] {
        const std::vector<WindowId> shown = windowsTitled("dspulk");
        code = shown.empty() ? 0 : shown.front();
        return code != 0;
    })) << "a click on the operator box opened no code patcher";
    PatcherWindow window(code);
    ASSERT_TRUE(window.settle() && window.focus());

    const std::optional<Rect> opened = openSidebar(window);
    ASSERT_TRUE(opened) << "Window > Sidebar opened no drawer";
    const Rect drawer = *opened;

    // The sidebar's toolbar: its search field's light fill across the rows of its middle.
    std::optional<Rect> field;
    ASSERT_TRUE(eventually([&] {
        for (int y = drawer.y; y < drawer.y + 120 && !field; ++y)
            field = searchFieldRun(shoot({drawer.x, y, drawer.width, 1}));
        return field.has_value();
    })) << "the Reference tab shows no toolbar with a search field";
    int fieldBottom = field->y;
    while (searchFieldRun(shoot({drawer.x, fieldBottom + 1, drawer.width, 1})))
        ++fieldBottom;
    const int toolbarMiddle = (field->y + fieldBottom) / 2;
    const int toolbarBottom = toolbarMiddle + kPatcherToolbarDepth / 2;
    const Rect back{drawer.x + 4, toolbarMiddle - 10, 26, 20};
    const Rect forward{drawer.x + 38, toolbarMiddle - 10, 22, 20};

    // Below the toolbar, the title comment (33 high) and the list: the operators in their two
    // categories, two headers and five rows of 24.
    const Rect list{drawer.x + 2, toolbarBottom + 34, drawer.width - 4, 8 * 24};
    int whole = -1;
    ASSERT_TRUE(eventually([&] { return (whole = lowestMark(settledShot(list))) > 6 * 24; }))
        << "the Reference tab lists no operators by category (lowest mark " << whole << ")";

    // Typed into the toolbar's search field (the window given the keyboard first by a click on
    // its own canvas: on a bare server the console may hold it), a name leaves its category
    // (24 high) and its row; emptied, the field gives the whole list back.
    ASSERT_TRUE(window.focus());
    clickAt(field->x + field->width / 2, toolbarMiddle);
    type("slide");
    press("Return");
    int narrowed = -1;
    EXPECT_TRUE(eventually([&] { return (narrowed = lowestMark(settledShot(list))) > 24 && narrowed < 2 * 24; }))
        << "typing in the search field did not narrow the list (lowest mark " << narrowed << ")";
    press("ctrl+a");
    press("BackSpace");
    press("Return");
    EXPECT_TRUE(eventually([&] { return lowestMark(settledShot(list)) > 6 * 24; })) << "the emptied field did not give the list back";

    // A row clicked is selected; Back makes the operator list again, with no row selected,
    // and enables Forward, which Forward uses up.
    const Shot forwardDisabled = settledShot(forward);
    const Shot unselected = settledShot(list);
    clickAt(list.x + 40, list.y + 24 + 12);
    EXPECT_TRUE(eventually([&] { return settledShot(list) != unselected; })) << "a click on a row did not select it";
    clickAt(back.centreX(), back.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(list) == unselected; })) << "Back did not make the list again";
    EXPECT_TRUE(eventually([&] { return settledShot(forward) != forwardDisabled; })) << "Back left Forward disabled";
    clickAt(forward.centreX(), forward.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(forward) == forwardDisabled; })) << "Forward stayed enabled";
    EXPECT_TRUE(settledShot(list) == unselected) << "Forward did not show the operator list";

    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
