/* The fades of a shown view's boxes and cords where the toolkit knows no display (a headless
   program's windows): a freed box, a freed cord and a box the lock hides go without their
   fade, where they would have crashed the toolkit's fade; with a display they still fade. */
#include <gtest/gtest.h>

#include <functional>

#include "mouserouting.h"
#include "waiting.h"
#include "view/patchercomponent.h"

namespace {

using zov::view::PatcherComponent;

class NoDisplayFades : public zovtest::MouseRouting {
protected:
    void SetUp() override
    {
        MouseRouting::SetUp();
        savedFadeTime = PatcherComponent::s_boxfadetime;
        PatcherComponent::s_boxfadetime = 250;
    }

    void TearDown() override
    {
        canvas()->getZoomController()->getAnimator().cancelAllAnimations(false);
        PatcherComponent::s_boxfadetime = savedFadeTime;
        MouseRouting::TearDown();
    }

    bool fading() { return canvas()->getZoomController()->getAnimator().isAnimating(); }

    int savedFadeTime = 0;
};

TEST_F(NoDisplayFades, BoxesAndCordsGoWithoutAFadeWhereNoDisplayIsKnown)
{
    struct Case {
        const char *what;
        bool freesBox;
        bool watchesFade; /* the lock's own placing of the boxes cancels their fades at once */
        std::function<void(t_jbox *box, t_object *cord)> act;
        std::function<bool(t_jbox *box, t_object *cord)> gone;
    };
    const Case cases[] = {
        {"a freed box", true, true, [](t_jbox *box, t_object *) { object_free(&box->b_ob); },
         [this](t_jbox *box, t_object *) { return !canvas()->boxComponentFromBox(&box->b_ob); }},
        {"a freed cord", false, true, [](t_jbox *, t_object *cord) { object_free(cord); },
         [this](t_jbox *, t_object *cord) { return !canvas()->lineComponentFromLine(cord); }},
        {"a box the lock hides", false, false,
         [](t_jbox *box, t_object *) {
             box->b_hidden = 1;
             patcherview_set_locked(zovtest::g_rec.view, 1);
         },
         [this](t_jbox *box, t_object *) { return !canvas()->boxComponentFromBox(&box->b_ob)->isVisible(); }},
    };
    setUpView(false);
    for (const Case &c : cases)
        for (bool displays : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (displays ? ", a display known" : ", no display known"));
            t_jbox *from = makeAt(zovtest::kPlainBox, 100, 100), *to = makeAt(zovtest::kPlainBox, 100, 160);
            t_object *cord = connect(from, 0, to, 0);
            ASSERT_NE(canvas()->lineComponentFromLine(cord), nullptr);
            ASSERT_TRUE(zovtest::eventually([&] {
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
                return canvas()->boxComponentFromBox(&from->b_ob)->isShowing();
            })) << "the window never showed";
            canvas()->getZoomController()->getAnimator().cancelAllAnimations(true); // the new boxes' own fade-in
            {
                zovtest::ScopedDisplays known(displays);
                c.act(from, cord);
                EXPECT_TRUE(c.gone(from, cord));
                if (c.watchesFade) {
                    EXPECT_EQ(fading(), displays) << "it fades where the toolkit knows the display under it";
                }
                canvas()->getZoomController()->getAnimator().cancelAllAnimations(false);
            }
            patcherview_set_locked(zovtest::g_rec.view, 0);
            object_free(&to->b_ob);
            if (!c.freesBox)
                object_free(&from->b_ob);
        }
}

} // namespace
