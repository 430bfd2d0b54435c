/* What the view suites share: the box suites' test world with the toolkit and the view layer
   started, a test box class that paints its whole rectangle in one colour, and windowless
   views of the test's patcher. */
#ifndef ZOV_TESTS_VIEW_VIEWTEST_H
#define ZOV_TESTS_VIEW_VIEWTEST_H

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "boxtest.h"
#include "graphics/jgraphics.h"
#include "view/patchercomponent.h"

namespace zovtest {

/* The colour the test box class paints (kPlainBox). */
extern const t_jrgba kPaint;

class ViewTest : public BoxTest {
public:
    static void SetUpTestSuite();
    void SetUp() override;
    /* For a suite whose cases need the window in front (a bubble, the keyboard focus), which on a
       server shared with other test programs any of their windows can take: call before
       SetUpTestSuite; a program that starts here gets a server of its own, one whose toolkit
       already runs keeps its display (the toolkit would not follow a new one). */
    static void ownServerUnlessStarted();
    /* Shuts the toolkit down after the last test. */
    static void shutDown();

    /* A windowless view of the test's patcher (unlocked unless the patcher is locked). */
    t_object *newView(long argc = 2);
    static zov::view::PatcherComponent *canvas(t_object *view);
    static juce::Colour pixel(const juce::Image &image, int x, int y) { return image.getPixelAt(x, y); }
    /* A cord from the outlet of one box to the inlet of another, in the test's patcher. */
    t_object *connect(t_jbox *from, long outlet, t_jbox *to, long inlet);
    /* Whether the cord's component, as it stands, covers both ends of the cord where its boxes
       are now (the model places the ends from the boxes; the component is what is drawn). */
    static ::testing::AssertionResult placedAtItsEnds(zov::view::PatcherComponent *canvas, t_object *cord);
    /* The middle of a box's outlet (or inlet) in the view, in canvas units, a unit inside the
       box: where a press starts or ends a cord there. */
    static juce::Point<double> port(t_object *view, t_jbox *b, bool outlet, long index = 0);
};

/* While it lives the toolkit knows the displays given: none, as in a program whose windows
   are on no screen it knows of, or one screen of 1280 x 1024 (a server of the suites' own may
   give the toolkit none of its own). The toolkit's list comes back as it goes. */
class ScopedDisplays {
public:
    explicit ScopedDisplays(bool oneScreen);
    ~ScopedDisplays();
    ScopedDisplays(const ScopedDisplays &) = delete;
    ScopedDisplays &operator=(const ScopedDisplays &) = delete;

private:
    juce::Array<juce::Displays::Display> known;
};

} // namespace zovtest

#endif
