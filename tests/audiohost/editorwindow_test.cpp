/* The plug-in editor window and the editor views, on a real X server (Xvfb): the fake
   processors' editors (the generic one, an editor of its own, one in a native window of its
   own), opening, moving, closing by message and by the user, and freeing the wrapper while
   they are open. */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audiohost/editormessages.h"
#include "audiohost/pluginwindow.h"
#include "audiohosttest.h"
#include "editorwindowtest.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"

namespace zovtest {
namespace {

using Wrapper = t_jpluginwrapper;
using zov::audiohost::PluginWindow;

/* The application object's two attributes that an active editor window sets. */
struct TestApplication {
    // The object header comes first because the kernel treats the allocated memory as a t_object.
    // The attributes write the two fields below by offset, so the tests can read them directly.
    t_object ob;
    t_object *activewindow;
    t_object *activenonfloatingwindow;
};

// The class is made on the first call and kept. Its constructor calls this function again, which
// works because objects are made only after the static is set; making one during the set-up would
// re-enter it. The plus sign turns the lambda into the plain function pointer that asMethod takes.
t_class *applicationClass()
{
    static t_class *c = [] {
        t_class *made = class_new("zovtestapplication", zov::asMethod(+[]() -> void * {
                                      return object_alloc(applicationClass());
                                  }),
                                  nullptr, sizeof(TestApplication), nullptr, 0);
        class_addattr(made, attr_offset_new("activewindow", gensym("object"), 0, nullptr, nullptr,
                                            long(offsetof(TestApplication, activewindow))));
        class_addattr(made, attr_offset_new("activenonfloatingwindow", gensym("object"), 0, nullptr, nullptr,
                                            long(offsetof(TestApplication, activenonfloatingwindow))));
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

// Short forms of the editor messages for one wrapper. Wrappers from make are freed at tear-down,
// so a test that frees its wrapper itself calls newWrapper instead.
class EditorWindow : public EditorWindowTest {
protected:
    Wrapper *make(const char *file) { return keep(newWrapper("VST", file, pathId, &owner->ob)); }

    // The values are left, top, width and height. With no window open the attribute reads 0, 0,
    // 500, 200.
    static std::vector<double> rect(Wrapper *x)
    {
        double r[4] = {};
        object_attr_getdouble_array(x, gensym("windowrect"), 4, r);
        return {r[0], r[1], r[2], r[3]};
    }
    static PluginWindow *window(Wrapper *x) { return static_cast<PluginWindow *>(x->editorwindow); }
    // The method gives its answer both as the result and through the pointer; each use checks that
    // they agree.
    static juce::Component *component(Wrapper *x)
    {
        void *where = nullptr;
        void *answer = call<void *>(x, "getcomponent", &where);
        EXPECT_EQ(answer, where);
        return static_cast<juce::Component *>(answer);
    }
    // Each call makes another view, which the caller must free.
    static t_jpluginwrapper_editorview *view(Wrapper *x) { return call<t_jpluginwrapper_editorview *>(x, "geteditor"); }
    static void open(Wrapper *x, long left, long top) { call<t_atom_long>(x, "openeditor", long(1), left, top); }
};

TEST_F(EditorWindow, APluginWithoutAnEditorGetsTheGenericOneAtItsPlace)
{
    // Windows are counted against this starting number, since other peers may already exist in the
    // process.
    const int peers = juce::ComponentPeer::getNumPeers();
    Wrapper *x = make("effect.vst");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(call<t_atom_long>(x, "openeditor", long(0), long(0), long(0)), 0);
    ASSERT_NE(window(x), nullptr);
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor *>(component(x)), nullptr);
    EXPECT_TRUE(window(x)->isOnDesktop() && window(x)->isVisible());
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peers + 1);
    const std::vector<double> placed = rect(x);
    // A position of (0, 0) stands for none given, and a new window then goes to (100, 100).
    EXPECT_EQ(placed[0], 100);
    EXPECT_EQ(placed[1], 100);
    EXPECT_GT(placed[2], 1);
    EXPECT_GT(placed[3], 1);

    PluginWindow *first = window(x);
    // For an open window (0, 0) means stay where you are, while (300, 200) below moves it. Neither
    // makes a second window.
    open(x, 0, 0);
    EXPECT_EQ(window(x), first) << "one window per wrapper";
    EXPECT_EQ(rect(x), placed) << "(0, 0) brings it forward where it is";
    open(x, 300, 200);
    EXPECT_EQ(rect(x)[0], 300);
    EXPECT_EQ(rect(x)[1], 200);

    call(x, "closeeditor");
    EXPECT_EQ(window(x), nullptr);
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(rect(x), (std::vector<double>{0, 0, 500, 200}));
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peers) << "the window is gone";
    // Closing again with no window open has to do nothing.
    call(x, "closeeditor");
}

TEST_F(EditorWindow, ThePluginsOwnEditorFillsTheWindowUntilTheUserClosesIt)
{
    Wrapper *x = make("editor.vst");
    ASSERT_NE(x, nullptr);
    open(x, 0, 0);
    auto *editor = dynamic_cast<FakeEditor *>(component(x));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isBroughtToFrontOnMouseClick());
    EXPECT_EQ(rect(x), (std::vector<double>{100, 100, 320, 180})) << "sized to fit the editor";
    EXPECT_EQ(liveFakeEditors(), 1);

    // Takes the path of a user's click on the close button. The window and its editor are
    // destroyed, so the editor pointer above is no longer valid, and the wrapper must have cleared
    // its own pointer to the window.
    window(x)->closeButtonPressed();
    EXPECT_EQ(x->editorwindow, nullptr);
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(liveFakeEditors(), 0) << "the window took its editor with it";

    open(x, 0, 0);
    EXPECT_NE(dynamic_cast<FakeEditor *>(component(x)), nullptr) << "a new window";
    // The typed "close" message must end in the same state as closeeditor and the close button.
    object_method_typed(x, gensym("close"), 0, nullptr, nullptr);
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(liveFakeEditors(), 0);
}

TEST_F(EditorWindow, ANativeEditorWindowStandsInForTheDocumentWindow)
{
    Wrapper *x = make("native.vst");
    ASSERT_NE(x, nullptr);
    open(x, 0, 0);
    auto *editor = dynamic_cast<FakeNativeEditor *>(component(x));
    ASSERT_NE(editor, nullptr);
    // The cast selects the window's listener base, so that the two pointers are compared as the
    // same type.
    EXPECT_EQ(editor->listener, static_cast<zov::audiohost::AudioEditorWindowListener *>(window(x)));
    EXPECT_FALSE(window(x)->isVisible()) << "the document window shows nothing";
    EXPECT_EQ(rect(x), (std::vector<double>{30, 40, 640, 480})) << "the native window's bounds";
    // Position requests go on to the native window as they are: the first open passed (0, 0) and
    // this one passes (50, 60).
    open(x, 50, 60);
    EXPECT_EQ(editor->fronts, (std::vector<std::pair<int, int>>{{0, 0}, {50, 60}}));
    // An empty rectangle from the native window is reported as the default, as if no window were
    // open.
    editor->bounds = {};
    EXPECT_EQ(rect(x), (std::vector<double>{0, 0, 500, 200})) << "no size reads as none";

    // The editor itself reports the closing and is deleted during this call, so from here on the
    // test asks only the wrapper and the live count.
    editor->listener->windowClosing();
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(liveFakeEditors(), 0);

    open(x, 0, 0);
    ASSERT_NE(component(x), nullptr);
    // The second round closes by message, the other way to the same clean-up.
    call(x, "closeeditor");
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(liveFakeEditors(), 0);
}

TEST_F(EditorWindow, AnActiveEditorWindowIsTheApplicationsActiveWindowUntilItCloses)
{
    applicationClass();
    auto *app = static_cast<TestApplication *>(object_new(gensym("nobox"), gensym("zovtestapplication")));
    ASSERT_NE(app, nullptr);
    t_symbol *zov = gensym("zov");
    // The application object is found through this symbol. The old binding is kept, to be put back
    // at the end for the tests that follow.
    void *bound = zov->s_thing;
    zov->s_thing = &app->ob;
    Wrapper *x = make("effect.vst");
    ASSERT_NE(x, nullptr);
    open(x, 0, 0);
    window(x)->toFront(true);
    // Activation comes back as an event from the X server, so messages must be pumped until the
    // attribute changes.
    EXPECT_TRUE(pumpUntil([&] { return app->activewindow == &x->ob; })) << "activated by the server";
    EXPECT_EQ(app->activenonfloatingwindow, &x->ob);
    call(x, "closeeditor");
    // Left set, the attribute would go on naming a wrapper that has no window.
    EXPECT_EQ(app->activewindow, nullptr) << "a closed window is no longer active";
    EXPECT_EQ(app->activenonfloatingwindow, nullptr);

    Wrapper *native = make("native.vst");
    open(native, 0, 0);
    // The native editor reports activation by a direct call, so nothing needs pumping here.
    static_cast<FakeNativeEditor *>(component(native))->listener->windowBecomingActive();
    EXPECT_EQ(app->activewindow, &native->ob) << "told by the native window";
    // The native window is still open and closes at tear-down. The symbol must no longer lead to
    // the application object by then, since it is freed on the next line.
    zov->s_thing = bound;
    object_free(app);
}

TEST_F(EditorWindow, FreeingTheWrapperClosesItsWindowAndEmptiesItsViewsFirst)
{
    const int peers = juce::ComponentPeer::getNumPeers();
    // Not passed to keep, because the test frees the wrapper itself and tear-down would free it a
    // second time.
    Wrapper *x = newWrapper("VST", "editor.vst", pathId, &owner->ob);
    ASSERT_NE(x, nullptr);
    open(x, 0, 0);
    t_jpluginwrapper_editorview *v = view(x);
    ASSERT_NE(v, nullptr);
    t_jpluginwrapper_editorview *freedFirst = view(x);
    // A view freed before its wrapper must be forgotten by it, or freeing the wrapper would touch
    // freed memory.
    object_free(freedFirst);
    // -1 and the non-null viewport are values that the checks reject, so the test also fails if
    // onDestroy never runs.
    int editorsAtDestroy = -1;
    juce::Viewport *viewportAtDestroy = v->viewport;
    // Records the state at the moment the plug-in is destroyed: the editors refer to the processor
    // and must be gone by then.
    lastFakeProcessor()->onDestroy = [&] {
        editorsAtDestroy = liveFakeEditors();
        viewportAtDestroy = v->viewport;
    };
    object_free(x);
    EXPECT_EQ(editorsAtDestroy, 0) << "the window's editor went before the plug-in";
    EXPECT_EQ(viewportAtDestroy, nullptr) << "the view's editor went before the plug-in";
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peers);
    // Starts as non-null, so the check below proves that the method wrote null. The view outlives
    // its wrapper and is freed separately.
    void *where = &where;
    EXPECT_EQ(call<void *>(v, "patchercomponent", &where), nullptr) << "an emptied view";
    EXPECT_EQ(where, nullptr);
    object_free(v);
}

TEST_F(EditorWindow, AViewScrollsAndMovesItsGenericEditor)
{
    Wrapper *x = make("editor.vst");
    ASSERT_NE(x, nullptr);
    t_jpluginwrapper_editorview *v = view(x);
    ASSERT_NE(v, nullptr);
    void *where = nullptr;
    auto *viewport = static_cast<juce::Viewport *>(call<void *>(v, "patchercomponent", &where));
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(where, viewport);
    auto *editor = dynamic_cast<juce::GenericAudioProcessorEditor *>(viewport->getViewedComponent());
    ASSERT_NE(editor, nullptr) << "always the generic editor, even for a plug-in with its own";
    EXPECT_EQ(object_attr_getlong(v, gensym("enablehscroll")), 0);

    object_attr_setlong(v, gensym("enablehscroll"), 1);
    EXPECT_TRUE(viewport->isHorizontalScrollBarShown());
    EXPECT_FALSE(viewport->isVerticalScrollBarShown());
    object_attr_setlong(v, gensym("enablevscroll"), 1);
    EXPECT_TRUE(viewport->isVerticalScrollBarShown());
    // Setting the attribute with zero atoms must keep the old value and not read a missing one as
    // 0.
    object_attr_setvalueof(v, gensym("enablevscroll"), 0, nullptr);
    EXPECT_EQ(v->enablevscroll, 1) << "no atom changes nothing";

    // Made small so that the editor has room to scroll.
    viewport->setSize(50, 50);
    // The fractions are cut towards zero: -10.7 gives -10 and -5.2 gives -5, where rounding down
    // would give -11 and -6.
    call(v, "updateoffset", -10.7, -5.2);
    EXPECT_EQ(editor->getPosition(), juce::Point<int>(-10, -5)) << "scrolled by the integer parts";

    juce::Component parent;
    parent.addAndMakeVisible(viewport);
    // The parent only refers to the viewport, so freeing the view has to take it out, or the
    // parent would keep a dangling child.
    object_free(v);
    EXPECT_EQ(parent.getNumChildComponents(), 0) << "the viewport left its parent";
}

// Searches depth first in child order, the component itself included, and gives null when there is
// no slider.
juce::Slider *firstSlider(juce::Component *c)
{
    if (auto *slider = dynamic_cast<juce::Slider *>(c))
        return slider;
    for (juce::Component *child : c->getChildren())
        if (juce::Slider *found = firstSlider(child))
            return found;
    return nullptr;
}

/* Automation from the audio thread reaches the open generic editor on the message thread. */
TEST_F(EditorWindow, TheEditorFollowsAParameterTheAudioThreadChanges)
{
    Wrapper *x = make("effect.vst");
    ASSERT_NE(x, nullptr);
    // The rate and the block size are set before the audio thread starts; 64 matches the blocks it
    // sends.
    call(x, "setsamplerateandvectorsize", long(48000), long(64));
    open(x, 0, 0);
    juce::Slider *gain = firstSlider(component(x));
    ASSERT_NE(gain, nullptr);
    EXPECT_NEAR(gain->getValue(), 0.5, 1e-6);
    FakeProcessor *p = lastFakeProcessor();
    // Atomic because the test changes the value while the audio thread reads it in each block.
    std::atomic<float> automated{0.5f};
    // Runs inside the processing call, so the parameter changes on the audio thread as automation
    // from a plug-in would.
    p->duringProcess = [p, &automated] { p->getParameters()[0]->setValueNotifyingHost(automated.load()); };
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float *channels[2] = {left.data(), right.data()};
        while (running.load()) {
            jpluginwrapper_perform(x, channels, 2, 64, nullptr, nullptr);
            ++blocks;
        }
    });
    automated = 0.8f;
    // Pumping runs the message loop that the slider needs for its update. The tolerance covers the
    // difference between 0.8f and 0.8.
    const bool followed = pumpUntil([&] { return std::abs(gain->getValue() - 0.8) < 1e-6; });
    // The thread is stopped and joined before duringProcess is cleared, because it calls that
    // function and uses the locals above.
    running = false;
    audio.join();
    p->duringProcess = nullptr;
    EXPECT_TRUE(followed) << "the slider reads " << gain->getValue();
    EXPECT_GT(blocks.load(), 0);
    ASSERT_FALSE(owner->parameters->empty());
    // Read after the join, when no further block can add to the list. The first parameter has
    // index 0, and the value must arrive as exactly 0.8f.
    EXPECT_EQ(owner->parameters->back(), (std::pair<int, float>{0, 0.8f})) << "the owner heard it too";
    call(x, "closeeditor");
}

/* A wrapper whose plug-in is gone (as while it is freed). */
TEST_F(EditorWindow, WithoutAPlugInEveryEditorMessageIsNeutral)
{
    // Allocating the object without its constructor gives a wrapper that never loaded a plug-in.
    auto *x = static_cast<Wrapper *>(object_alloc(class_findbyname(gensym("nobox"), gensym("jpluginwrapper"))));
    ASSERT_NE(x, nullptr);
    open(x, 10, 10);
    EXPECT_EQ(window(x), nullptr);
    EXPECT_EQ(view(x), nullptr);
    EXPECT_EQ(component(x), nullptr);
    EXPECT_EQ(rect(x), (std::vector<double>{0, 0, 500, 200}));
    // Freeing must also cope with a wrapper that was never constructed.
    object_free(x);
}

} // namespace
} // namespace zovtest
