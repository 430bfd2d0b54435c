/* A print with "popup" on, fed by a clock on the timer thread every millisecond while the main
   thread shows its popup and fades other bubbles: the popup takes each new text, fades once the
   feed stops and a new one comes with the next feed. Run under ThreadSanitizer as well as in
   the plain build. */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectsseams.h"
#include "objects/print.h"
#include "patcher/patcher.h"
#include "time/clocks.h"
#include "time/scheduler.h"
#include "toolkit/bubble.h"
#include "view/patcherview.h"
#include "view/popup.h"
#include "viewtest.h"
#include "waiting.h"

namespace {

using zov::view::PopupComponent;

std::atomic<bool> g_feeding{false};
std::atomic<bool> g_feedStops{false};
std::atomic<long> g_fed{0};
std::atomic<bool> g_fedOffTimerThread{false};
t_object *g_fedPrint = nullptr;
t_clock *g_feedClock = nullptr;

void feedPrint(void *)
{
    if (g_feedStops.load())
        return;
    if (g_feeding.load()) {
        if (!systhread_istimerthread())
            g_fedOffTimerThread = true;
        object_method_long(g_fedPrint, gensym("int"), g_fed.fetch_add(1) + 1, nullptr);
    }
    clock_fdelay(g_feedClock, 1.0);
}

/* The popup print shows: the one popup on the desktop. */
PopupComponent *popupOnDesktop()
{
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto *p = dynamic_cast<PopupComponent *>(desktop.getComponent(i)))
            return p;
    return nullptr;
}

class PrintPopupThreads : public zovtest::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ownServerUnlessStarted();
        zovtest::ViewTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        print_initclass();
        saved = zov::objects::objectsSeams();
        zov::objects::ObjectsSeams s = saved;
        s.firstView = [](t_object *p) { return jpatcher_get_firstview(p); };
        s.popupNew = [](t_object *) { return popup_new(); };
        s.popupShow = [](t_object *popup, t_object *view, t_object *box, const char *text) {
            popup_show(popup, box, view, text);
        };
        zov::objects::setObjectsSeams(s);
    }
    void TearDown() override
    {
        zov::objects::setObjectsSeams(saved);
        ViewTest::TearDown();
    }
    /* Pumps the toolkit and the program's queues until the condition holds. */
    static bool pumpUntilHolds(const std::function<bool()> &holds)
    {
        return zovtest::eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
            zovtest::runQueues();
            return holds();
        });
    }
    zov::objects::ObjectsSeams saved;
};

TEST_F(PrintPopupThreads, APopupFedFromTheTimerThreadShowsFadesAndComesBack)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    zov::view::PatcherComponent *c = canvas(view);
    c->setBounds(100, 100, 300, 200);
    c->addToDesktop(0);
    c->setVisible(true);
    c->toFront(true);
    ASSERT_TRUE(pumpUntilHolds([&] { return c->isShowing() && juce::Process::isForegroundProcess(); }));

    t_atom popupOn[2];
    atom_setsym(popupOn, gensym("@popup"));
    atom_setlong(popupOn + 1, 1);
    g_fedPrint = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("print"), 2, popupOn));
    ASSERT_NE(g_fedPrint, nullptr);
    object_obex_storeflags(g_fedPrint, gensym("#B"), &box->b_ob, OBJ_FLAG_REF);
    object_obex_storeflags(g_fedPrint, gensym("#P"), reinterpret_cast<t_object *>(patcher), OBJ_FLAG_REF);

    const long overdrive = g_zov_preempt;
    g_zov_preempt = 1;
    g_feedStops = false;
    g_fed = 0;
    g_feeding = true;
    g_feedClock = clock_new(nullptr, zov::asMethod(&feedPrint));
    sched_start();
    clock_fdelay(g_feedClock, 1.0);

    /* Bubbles of the main thread's own fade out beside the popup. */
    auto fadeOne = [] {
        auto *b = new zov::toolkit::MyBubbleMessageComponent;
        b->setFadeTimes(0, 100);
        b->showAt(juce::Rectangle<int>(500, 400, 40, 20), "fading");
        b->deleteMe();
    };
    juce::Component::SafePointer<PopupComponent> first;
    long fades = 0;
    EXPECT_TRUE(pumpUntilHolds([&] {
        if (++fades % 20 == 0)
            fadeOne();
        if (!first)
            first = popupOnDesktop();
        return first && g_fed.load() >= 300;
    })) << "fed " << g_fed.load();
    ASSERT_NE(first.getComponent(), nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(g_fedOffTimerThread.load());

    /* The feed stops: the popup goes by itself; fed again, a new one shows the newest text. */
    g_feeding = false;
    EXPECT_TRUE(pumpUntilHolds([&] { return first.getComponent() == nullptr; }));
    const long before = g_fed.load();
    g_feeding = true;
    PopupComponent *second = nullptr;
    EXPECT_TRUE(pumpUntilHolds([&] {
        second = popupOnDesktop();
        return second && g_fed.load() > before + 50;
    }));
    ASSERT_NE(second, nullptr);
    EXPECT_GT(second->getText().getLargeIntValue(), before);

    g_feedStops = true;
    sched_close();
    g_zov_preempt = overdrive;
    clock_free(g_feedClock);
    g_feedClock = nullptr;
    object_free(g_fedPrint);
    g_fedPrint = nullptr;
    c->removeFromDesktop();
}

} // namespace
