/* A canvas on the desktop scrolled in steps: the viewport's image, whose pixels a scroll moves
   instead of painting them again, shows after each step what a repaint of all of it shows,
   with the grid on, at several zooms, for steps of every direction and size. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "viewtest.h"
#include "waiting.h"

namespace {

using zovtest::ViewTest;

/* The canvas as the window paints it, through the viewport's image. */
juce::Image painted(zov::view::PatcherComponent *c)
{
    juce::Image image(juce::Image::RGB, c->getWidth(), c->getHeight(), true);
    juce::Graphics g(image);
    c->paintEntireComponent(g, true);
    return image;
}

/* Whether the two colours differ by more than the rounding of an edge drawn at another place:
   a cord's path moved by whole pixels lands on other float values, which can shade an edge
   pixel a level or two apart; a pixel left from before the scroll differs by far more. */
bool differ(juce::Colour a, juce::Colour b)
{
    constexpr int kRounding = 3;
    return std::abs(a.getRed() - b.getRed()) > kRounding || std::abs(a.getGreen() - b.getGreen()) > kRounding ||
           std::abs(a.getBlue() - b.getBlue()) > kRounding;
}

/* The first pixel where the two differ, or "" when none does. */
std::string firstDifference(const juce::Image &a, const juce::Image &b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (differ(a.getPixelAt(x, y), b.getPixelAt(x, y)))
                return std::to_string(x) + "," + std::to_string(y) + ": " + a.getPixelAt(x, y).toString().toStdString() +
                       " against " + b.getPixelAt(x, y).toString().toStdString();
    return {};
}

TEST_F(ViewTest, AScrolledViewShowsWhatARepaintOfAllOfItShows)
{
    object_attr_setlong(patcher, gensym("gridonopen"), 1);
    // A chain of boxes and cords reaching past the window on both axes.
    t_jbox *last = nullptr;
    for (int i = 0; i < 24; ++i) {
        t_jbox *b = makeAt(zovtest::kPlainBox, 15 + 37 * (i % 6) * 3, 12 + 53 * (i / 6) * 4, 40, 20);
        if (last)
            connect(last, 0, b, 0);
        last = b;
    }
    t_object *view = newView();
    zov::view::PatcherComponent *c = canvas(view);
    c->setBounds(40, 40, 300, 200);
    c->addToDesktop(0);
    c->setVisible(true);
    zov::view::PatcherViewport *viewport = c->getViewport();
    ASSERT_NE(viewport->getCachedComponentImage(), nullptr);
    struct Step {
        int dx, dy;
    };
    const Step steps[] = {{0, 17}, {0, -5}, {11, 0}, {-3, 0}, {7, 9}, {-13, -2}, {1, 1}, {0, 280}, {-1, -1}};
    for (double zoom : {1.0, 1.5, 0.75}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        patcherview_set_zoomfactor(view, zoom);
        viewport->setViewPosition(30, 40);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        painted(c);
        for (const Step &s : steps) {
            SCOPED_TRACE(std::to_string(s.dx) + "," + std::to_string(s.dy));
            const int x = viewport->getViewPositionX(), y = viewport->getViewPositionY();
            viewport->setViewPosition(x + s.dx, y + s.dy);
            // A step past the content's end stops there; the view moved all the same.
            ASSERT_NE(juce::Point<int>(x, y), viewport->getViewPosition()) << "the view did not scroll";
            const juce::Image scrolled = painted(c);
            viewport->getCachedComponentImage()->invalidateAll();
            EXPECT_EQ(firstDifference(scrolled, painted(c)), "");
        }
    }
    c->removeFromDesktop();
}

} // namespace
