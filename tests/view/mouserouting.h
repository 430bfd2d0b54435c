/* A box class that records every mouse, key and focus message it hears, and a fixture that
   shows a view with one such box on the desktop and sends it mouse events through the window's
   peer. The mouse suites share them: the peer-driven one and the one driven by real X input. */
#ifndef ZOV_TESTS_VIEW_MOUSEROUTING_H
#define ZOV_TESTS_VIEW_MOUSEROUTING_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "viewtest.h"
#include "box/jbox.h"
#include "editing/editingstartup.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/registration.h"
#include "kernel/symbols.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "toolkit/toolkitlife.h"

namespace zovtest {

/* What a recording box heard: the message, its point and modifiers, the gesture and event
   context it ran in. */
struct Heard {
    std::string what;
    double x = 0, y = 0;
    long mods = 0;
    bool gestureOpen = false;
    t_atom_long variant = -1;
    t_object *box = nullptr; /* the box that heard it */
};

struct Recorder {
    std::vector<Heard> heard;
    long contextMenuAnswer = 0;
    long wantsUnlocked = 0;
    long hitAnswer = 1;
    long keyAnswer = 0;
    std::string freeBoxOn;   // a message on which the box frees itself
    std::string freeViewOn;  // a message on which the view is freed
    t_object *view = nullptr;
};
extern Recorder g_rec;

inline const char *const kRecBox = "mouserecorder";
inline const char *const kDeltaBox = "mousedeltarecorder";

/* Counts the view's "startdrag" and "enddrag". */
struct DragWatcher {
    t_object ob;
    long starts, ends;
};

/* Registers the recording box classes and the drag watcher once. */
void registerMouseRecorders();

class MouseRouting : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        zov::toolkit::start();
        registerMouseRecorders();
    }

    /* For suites that edit: editing logs in a preferences folder of the suite's own, and the
       editing layer started. */
    static void SetUpEditingSuite()
    {
        char home[] = "/tmp/zov-viewediting-XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        SetUpTestSuite();
        zov::editing::start();
    }

    void SetUp() override
    {
        ViewTest::SetUp();
        g_rec = Recorder{};
    }

    void TearDown() override
    {
        if (watcher) {
            if (g_rec.view)
                object_detach_byptr(watcher, g_rec.view);
            object_free(watcher);
            watcher = nullptr;
        }
        if (g_rec.view)
            object_free(g_rec.view);
        g_rec.view = nullptr;
        ViewTest::TearDown();
    }

    /* A view on the desktop showing the patcher, locked or not, with a recording box at
       (40, 40) sized 40 x 20. */
    t_jbox *setUpView(bool locked, const char *cls = kRecBox)
    {
        t_jbox *b = makeAt(cls, 40, 40, 40, 20);
        g_rec.view = newView();
        patcherview_set_locked(g_rec.view, locked);
        canvas()->setBounds(20, 20, 300, 200);
        canvas()->addToDesktop(0);
        canvas()->setVisible(true);
        auto *w = static_cast<DragWatcher *>(object_alloc(class_findbyname(gensym("nobox"), gensym("mousedragwatcher"))));
        w->starts = w->ends = 0;
        object_attach_byptr(w, g_rec.view);
        watcher = w;
        return b;
    }

    zov::view::PatcherComponent *canvas() const { return ViewTest::canvas(g_rec.view); }

    /* A mouse event at a canvas point, through the window's peer, at an explicit time. */
    void event(double cx, double cy, juce::ModifierKeys mods)
    {
        if (!g_rec.view)
            return;
        int px = 0, py = 0;
        canvas()->canvasToComponentPosition(canvas(), cx, cy, px, py);
        clock += 50;
        // The toolkit's events take the keyboard modifiers from its global state.
        juce::ModifierKeys::currentModifiers = mods;
        canvas()->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                              {static_cast<float>(px), static_cast<float>(py)}, mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, clock);
    }

    void click(double cx, double cy, juce::ModifierKeys held = {}, bool right = false)
    {
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        clock += 1000;  // never a double click
        event(cx, cy, held);
        event(cx, cy, held.withFlags(button));
        event(cx, cy, held);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Heard &h : g_rec.heard)
            if (h.what != "mousemove" && h.what != "mouseenter" && h.what != "mouseleave" && h.what != "focusgained" &&
                h.what != "focuslost")
                out.push_back(h.what);
        return out;
    }

    const Heard *first(const char *what) const
    {
        for (const Heard &h : g_rec.heard)
            if (h.what == what)
                return &h;
        return nullptr;
    }

    long unlockedInteraction() const { return object_attr_getlong(g_rec.view, gensym("unlockedinteraction")); }

    DragWatcher *watcher = nullptr;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

} // namespace zovtest

#endif
