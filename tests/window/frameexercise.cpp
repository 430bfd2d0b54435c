/*
 * Shows a patcher in a small window and drives its frame through layout, painting and the
 * obtrusive error bar, with test expectations along the way. The round trip parses the text,
 * resizes the frame, paints it once, then posts an error and clears messages until none is left.
 * The frame belongs to the patcher's view, so it is not used after the patcher is freed; the
 * queues run last.
 */
#include "frameexercise.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/errorrecords.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"

namespace zovtest {

zov::window::PatcherFrameComponent *showInSmallWindow(t_jpatcher *p)
{
    // Any rectangle the file gives stays, but a small one on the screen keeps the run quick.
    const double rect[4] = {40, 40, 320, 240};
    // Set before "vis", so the window opens with this rectangle.
    object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
    object_method(p, gensym("vis"));
    t_object *view = jpatcher_get_firstview(p);
    zov::view::ViewFrame *f = view ? zov::view::frameOf(view) : nullptr;
    // The cast gives null for any other kind of frame, which callers treat like a patcher without
    // a view.
    return f ? dynamic_cast<zov::window::PatcherFrameComponent *>(&f->frameComponent()) : nullptr;
}

void frameRoundTrip(const std::string &text)
{
    t_jpatcher *p = patcherFromJson(text);
    if (!p)
        return;
    zov::window::PatcherFrameComponent *frame = showInSmallWindow(p);
    zov::view::ViewFrame *f = frame;
    if (frame) {
        frame->updateTabs();
        for (const juce::Rectangle<int> size : {juce::Rectangle<int>(0, 0), juce::Rectangle<int>(300, 200),
                                                juce::Rectangle<int>(2000, 1500)}) {
            frame->setSize(size.getWidth(), size.getHeight());
            frame->layout();
            juce::Component *shown = f->tabsComponent() ? f->tabsComponent() : frame->getActivePatcherComponent();
            if (shown && frame->isParentOf(shown)) {
                EXPECT_GE(shown->getWidth(), 0);
                EXPECT_GE(shown->getHeight(), 0);
                // The right edge may pass the frame's width by one pixel at most, also at width 0.
                EXPECT_LE(shown->getRight(), std::max(frame->getWidth(), 0) + 1);
            }
        }
        juce::Image image(juce::Image::ARGB, 300, 200, true);
        juce::Graphics g(image);
        frame->setSize(300, 200);
        frame->paintEntireComponent(g, false);
        t_object *first = jpatcher_get_firstobject(p);
        // A patcher without boxes reports the error with no object.
        jpatcher_error_obtrusive(p, first ? jbox_get_object(first) : nullptr, "fuzzed trouble", "more",
                                 "https://example.invalid", gensym("fuzzed-key"));
        frame->updateObtrusiveErrors();
        // Each clear has to bring the bar nearer to an empty message, or this loop would not end.
        while (frame->getMessageBar().getMessage().isNotEmpty()) {
            frame->messageBarClearButtonClicked(&frame->getMessageBar());
            frame->updateObtrusiveErrors();
        }
        EXPECT_FALSE(frame->getBarContainer(2).isBarShown());
    }
    object_free(p);
    runQueues();
}

} // namespace zovtest
