/* A canvas on the desktop: what the X server holds in its window is what the snapshot shows. */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "kernel/symbols.h"
#include "serverpixel.h"
#include "view/patcherview.h"
#include "viewtest.h"
#include "waiting.h"

// Last: Xlib's macros (KeyPress, None) would break the toolkit's and the view's headers.
#include <X11/Xlib.h>

namespace {

using zovtest::kPaint;
using zovtest::serverPixel;
using zovtest::ViewTest;

TEST_F(ViewTest, TheDesktopWindowShowsWhatTheSnapshotShows)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display)
        GTEST_SKIP() << "no X display";
    makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    zov::view::PatcherComponent *c = canvas(view);
    c->setBounds(50, 50, 200, 120);
    c->addToDesktop(0);
    c->setVisible(true);
    const juce::Image shot = c->createPatcherSnapshot(nullptr, false, true);
    const auto window = reinterpret_cast<Window>(c->getPeer()->getNativeHandle());
    struct Spot {
        int x, y;
    } spots[] = {{40, 40}, {25, 35}, {58, 48}, {10, 10}, {150, 100}, {40, 55}};
    // The server has the window's pixels once the toolkit has painted it.
    const bool painted = zovtest::eventually([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return serverPixel(display.get(), window, 40, 40) == juce_color_from_jrgba(&kPaint);
    });
    ASSERT_TRUE(painted);
    for (const Spot &s : spots) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        EXPECT_EQ(shot.getPixelAt(s.x, s.y).withAlpha(1.0f), serverPixel(display.get(), window, s.x, s.y));
    }
    c->removeFromDesktop();
}

} // namespace
