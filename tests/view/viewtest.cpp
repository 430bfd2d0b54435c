/*
 * Brings up JUCE and the view layer once for the whole program and gives the tests their views,
 * cords and measuring points. SetUpTestSuite runs for each suite, but g_gui marks the start as
 * done, so later suites pass only through the box tests' part. An environment registered with
 * googletest takes the toolkit down after the last test. ScopedDisplays swaps the toolkit's list
 * of screens for a while and puts it back.
 */
#include "viewtest.h"

#include <memory>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchline.h"
#include "testfonts.h"
#include "view/patcherview.h"
#include "view/patchlinecomponent.h"
#include "view/viewstartup.h"
#include "xsession.h"

namespace zovtest {

const t_jrgba kPaint{0.0, 0.5, 0.0, 1.0};

namespace {

/* Windows name their program through the application instance: without one, X refuses the
   window's class property (an atom of an empty name). */
struct TestApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "view_tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
};

std::unique_ptr<TestApplication> g_application;

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;

/* The test class's paint: its whole rectangle through the view's current context, as any
   user-interface object paints. */
void testPaint(t_object *box, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    jgraphics_set_source_jrgba(g, &kPaint);
    // The context's origin is the box's own corner, so only the size of the rectangle is used.
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

/* The toolkit shuts down after the last test, while everything it uses still exists. */
struct ToolkitEnvironment : ::testing::Environment {
    void TearDown() override { ViewTest::shutDown(); }
};
// Registered while globals are initialised, which is before RUN_ALL_TESTS; googletest owns the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void ViewTest::ownServerUnlessStarted()
{
    if (!g_gui && !juce::MessageManager::getInstanceWithoutCreating())
        zovtest::xsession::start(false);
}

void ViewTest::SetUpTestSuite()
{
    BoxTest::SetUpTestSuite();
    if (g_gui)
        return;
    zovtest::xsession::internWindowManagerAtoms();
    g_application = std::make_unique<TestApplication>();
    g_gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    zov::graphics::installSeams();
    zov::view::start();
    // The box class has to be registered by now, so this comes after BoxTest::SetUpTestSuite;
    // behind the g_gui check the method is added once.
    class_addmethod(class_findbyname(gensym("box"), gensym(kPlainBox)), zov::asMethod(&testPaint), "paint",
                    ATOM_NOTCALLABLE, 0);
    zov::view::PatcherComponent::s_boxfadetime = 0;
}

/* The toolkit hands out its display list read-only; it is its own to refresh. */
ScopedDisplays::ScopedDisplays(bool oneScreen) : known(juce::Desktop::getInstance().getDisplays().displays)
{
    // The member known has copied the old list in the initialiser, before this reference empties
    // the live one.
    auto &list = const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).displays;
    list.clear();
    if (oneScreen) {
        juce::Displays::Display d;
        d.isMain = true;
        d.totalArea = d.userArea = {0, 0, 1280, 1024};
        d.scale = 1.0;
        d.dpi = 96.0;
        list.add(d);
    }
}

ScopedDisplays::~ScopedDisplays()
{
    const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).displays = known;
}

t_object *ViewTest::connect(t_jbox *from, long outlet, t_jbox *to, long inlet)
{
    t_atom a[5];
    atom_setobj(a, patcher);
    atom_setobj(a + 1, from);
    atom_setlong(a + 2, outlet);
    atom_setobj(a + 3, to);
    atom_setlong(a + 4, inlet);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a));
}

juce::Point<double> ViewTest::port(t_object *view, t_jbox *b, bool outlet, long index)
{
    t_rect io{}, r{};
    jbox_ioplacement(b, view, index, &io, nullptr, outlet ? 1 : 0);
    jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
    // One unit up from an outlet's middle, or down from an inlet's: with r.y 30, io.y 18 and
    // io.height 4, an outlet gives 49.
    return {r.x + io.x + io.width / 2, r.y + io.y + io.height / 2 + (outlet ? -1 : 1)};
}

::testing::AssertionResult ViewTest::placedAtItsEnds(zov::view::PatcherComponent *canvas, t_object *cord)
{
    zov::view::PatchlineComponent *c = canvas->lineComponentFromLine(cord);
    if (!c)
        return ::testing::AssertionFailure() << "the cord has no component";
    auto *x = reinterpret_cast<t_jpatchline *>(cord);
    t_pt ends[2] = {};
    jpatchline_getstartpoint(x, &ends[0].x, &ends[0].y);
    jpatchline_getendpoint(x, &ends[1].x, &ends[1].y);
    for (const t_pt &e : ends) {
        int wx = 0, wy = 0;
        // A component's bounds are in its parent's coordinates, so the ends are carried over to
        // the cord layer before the comparison.
        canvas->canvasToComponentPosition(canvas->cordLayer, e.x, e.y, wx, wy);
        if (!c->getBounds().contains(wx, wy))
            return ::testing::AssertionFailure() << "the end at " << e.x << "," << e.y << " lies outside "
                                                 << c->getBounds().toString();
    }
    return ::testing::AssertionSuccess();
}

void ViewTest::SetUp()
{
    BoxTest::SetUp();
    object_attr_setchar(patcher, gensym("locked"), 0);
}

void ViewTest::shutDown()
{
    // Reverse of the start: the toolkit goes while the application instance is still there.
    // Resetting an empty pointer does nothing, so a second call, or a program that never started
    // the toolkit, passes through.
    g_gui.reset();
    g_application.reset();
}

// The count may be at most 2, the size of the array; 1 leaves out the empty symbol.
t_object *ViewTest::newView(long argc)
{
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), argc, a));
}

zov::view::PatcherComponent *ViewTest::canvas(t_object *view) { return zov::view::canvasOf(view); }

} // namespace zovtest
