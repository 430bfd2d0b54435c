/* A window's sidebar model: its tabs, the drawer width a view keeps or shares with every
   window, the tab clicks an associated object takes over, and the console's tab opening the
   drawer with a view. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchernames.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/drawercontroller.h"
#include "window/patcherframe.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

// The object a test associates with the patcher. It counts the tab clicks it is asked about in
// clicks and answers each with handles, so a test can switch between taking a click and leaving
// it. ob has to stay the first field, because the object functions treat a pointer to the struct
// as a t_object.
struct Assoc {
    t_object ob;
    long clicks;
    bool handles;
};

// The static initializer runs once, on the first call, so the class is registered a single time
// and later calls hand back the same pointer.
t_class *assocClass()
{
    static t_class *c = [] {
        t_class *k = class_new("drawerassoc", nullptr, nullptr, sizeof(Assoc), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](Assoc *x, t_object *, t_symbol *, long *handled) {
                            ++x->clicks;
                            // The answer goes back through the caller's pointer, which may be
                            // null; the click is counted either way.
                            if (handled)
                                *handled = x->handles;
                        }),
                        "drawertabclicked", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* A stand-in for the Explorer the drawer makes by name: a view of a patcher of its own, freed
   with it unless closing the view freed it first; the frees counted. */
struct FakeExplorer {
    t_object ob;
    t_jpatcher *patcher;
    t_object *view;
    t_object *owner;
};
long g_explorersMade = 0, g_explorersFreed = 0;

// Makes the patcher and its view on the first request and returns the same view afterwards, so
// showing the Explorer again builds no second patcher.
t_object *fakeExplorerView(FakeExplorer *x, long)
{
    if (!x->view) {
        x->patcher = zovtest::newPatcher();
        t_atom a[2];
        atom_setobj(a, x->patcher);
        atom_setsym(a + 1, gensym(""));
        x->view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        // The view's owner attribute points back to the Explorer it belongs to.
        object_attr_setobj(x->view, gensym("owner"), &x->ob);
    }
    return x->view;
}

void registerFakeExplorer()
{
    // Class registration outlasts a test, so a name already taken is left alone and repeated calls
    // change nothing.
    if (class_findbyname(gensym("box"), gensym("explorer")))
        return;
    t_class *c = class_new("explorer", zov::asMethod(+[](t_symbol *, long, t_atom *) -> void * {
                               // The class is looked up by name because the lambda must capture
                               // nothing to convert to the plain function pointer class_new takes.
                               auto *x = static_cast<FakeExplorer *>(
                                   object_alloc(class_findbyname(gensym("box"), gensym("explorer"))));
                               // These must be null before anything else runs: the makeview method
                               // tests view to decide whether to build, and the free method tests
                               // patcher to decide whether there is anything to free.
                               x->patcher = nullptr;
                               x->view = x->owner = nullptr;
                               ++g_explorersMade;
                               return x;
                           }),
                           zov::asMethod(+[](FakeExplorer *x) {
                               ++g_explorersFreed;
                               // The stored pointer may already be stale, so it is checked against
                               // the live objects first; without that the patcher could be freed
                               // twice.
                               if (x->patcher && zov::live_object_contains(x->patcher)) // closing its view may free it
                                   object_free(x->patcher);
                           }),
                           sizeof(FakeExplorer), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&fakeExplorerView), "makeview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(+[](FakeExplorer *, t_object *, t_pt *) {}), "settarget", ATOM_NOTCALLABLE, 0);
    // The attribute has no getter or setter of its own: it reads and writes the owner field by its
    // offset.
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(FakeExplorer, owner)));
    class_register(gensym("box"), c);
}

// Opens a window on the patcher from WindowTest and keeps its first view and that view's drawer
// controller. The shared drawer width and the console view maker belong to the whole program, so
// each test puts them back when it ends.
class DrawerControllerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The rectangle is set before "vis" so that it is in place when the window opens.
        const double rect[4] = {100, 100, 400, 300};
        object_attr_setdouble_array(patcher, gensym("defrect"), 4, const_cast<double *>(rect));
        object_method(patcher, gensym("vis"));
        pump(20);
        view = jpatcher_get_firstview(patcher);
        // Without a view the controller stays null, and the tests' opening ASSERT_NE reports it
        // instead of SetUp crashing.
        controller = view ? object_attr_getobj(view, gensym("drawercontroller")) : nullptr;
        savedWidth = zov::window::programDrawerWidth();
    }
    void TearDown() override
    {
        zov::window::setProgramDrawerWidth(double(savedWidth));
        // A maker installed by a test refers to that test's objects, so it must not remain for the
        // next one.
        zov::window::setConsoleViewMaker(nullptr);
        WindowTest::TearDown();
    }
    // Reads the tab names in their order. The attribute call allocates the atoms, which are freed
    // here once the names are copied into strings; a failed call gives an empty list.
    std::vector<std::string> tabs()
    {
        long ac = 0;
        t_atom *av = nullptr;
        std::vector<std::string> out;
        if (object_attr_getvalueof(controller, gensym("tabs"), &ac, &av) == ZOV_ERR_NONE)
            for (long i = 0; i < ac; ++i)
                out.push_back(atom_getsym(av + i)->s_name);
        sysmem_freeptr(av);
        return out;
    }
    t_object *view = nullptr;
    t_object *controller = nullptr;
    long savedWidth = 0;
};

TEST_F(DrawerControllerTest, EveryWindowedViewHasOneListingTheStandardTabs)
{
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Explorer", "Inspector", "Reference", "Zov", "Lessons"}));
    EXPECT_EQ(drawercontroller_defaulttab(controller), gensym("Zov")) << "no inspector command here";
}

// A width set through the controller goes to the program while the view has none of its own. Once
// the view holds 250, writing 500 through the controller changes neither value: the program still
// says 333 and the controller reads 250.
TEST_F(DrawerControllerTest, AViewsOwnWidthStaysItsOwnAndOtherwiseTheWidthIsShared)
{
    ASSERT_NE(controller, nullptr);
    object_attr_setlong(controller, gensym("drawerwidth"), 333);
    EXPECT_EQ(zov::window::programDrawerWidth(), 333);
    EXPECT_EQ(object_attr_getlong(controller, gensym("drawerwidth")), 333);
    object_attr_setlong(view, gensym("drawerwidth"), 250);
    object_attr_setlong(controller, gensym("drawerwidth"), 500);
    EXPECT_EQ(zov::window::programDrawerWidth(), 333) << "a view with a width of its own keeps it";
    EXPECT_EQ(object_attr_getlong(controller, gensym("drawerwidth")), 250);
    object_attr_setlong(view, gensym("drawerwidth"), 0);
    // Widths from files: not a number changes nothing, beyond the work area is cut to it.
    zov::window::setProgramDrawerWidth(std::nan(""));
    EXPECT_EQ(zov::window::programDrawerWidth(), 333);
    // The lower end is cut too: -5 is read back as 0. The upper limit is compared with the work
    // area itself, since screens differ between machines.
    zov::window::setProgramDrawerWidth(-5);
    EXPECT_EQ(zov::window::programDrawerWidth(), 0);
    zov::window::setProgramDrawerWidth(1e9);
    EXPECT_EQ(zov::window::programDrawerWidth(), zov::window::ZovTopLevelWindow::workAreaAt({}).getWidth());
}

TEST_F(DrawerControllerTest, AnAssociatedObjectTakesTheTabClicksOver)
{
    ASSERT_NE(controller, nullptr);
    auto *assoc = static_cast<Assoc *>(object_alloc(assocClass()));
    assoc->handles = true;
    jpatcher_setassoc(patcher, &assoc->ob);
    zov::window::setConsoleViewMaker(+[]() -> t_object * { return nullptr; });
    // The associated object is asked first. It takes this click, yet the tab's name still becomes
    // the active one.
    drawercontroller_clicked(controller, gensym("Zov"));
    EXPECT_EQ(assoc->clicks, 1);
    EXPECT_EQ(object_attr_getsym(controller, gensym("activeviewname")), gensym("Zov"));
    EXPECT_EQ(object_attr_getobj(controller, gensym("activeview")), nullptr) << "the console's own action did not run";
    // Not handled: the standard action follows; "Lessons" finds no sidebar class in this world.
    assoc->handles = false;
    drawercontroller_clicked(controller, gensym("Lessons"));
    EXPECT_EQ(assoc->clicks, 2);
    EXPECT_EQ(object_attr_getobj(controller, gensym("activeview")), nullptr);
    // The patcher lets go of the object before it is freed, so closing the window in TearDown
    // finds no dangling pointer.
    jpatcher_setassoc(patcher, nullptr);
    object_free(assoc);
}

// A global because the view maker is a plain function pointer, so its lambda cannot capture a
// local patcher. It must be set before the maker can be called.
t_jpatcher *g_consolePatcher = nullptr;

TEST_F(DrawerControllerTest, TheConsoleTabOpensTheDrawerWithItsView)
{
    ASSERT_NE(controller, nullptr);
    g_consolePatcher = zovtest::newPatcher();
    zov::window::setConsoleViewMaker(+[]() -> t_object * {
        t_atom a[2];
        atom_setobj(a, g_consolePatcher);
        atom_setsym(a + 1, gensym(""));
        return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    });
    object_method(view, gensym("sidebar"));
    auto *frame = dynamic_cast<zov::window::PatcherFrameComponent *>(&zov::view::frameOf(view)->frameComponent());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isDrawerOpen());
    t_object *shown = object_attr_getobj(controller, gensym("activeview"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(patcherview_get_patcher(shown), reinterpret_cast<t_object *>(g_consolePatcher));
    EXPECT_EQ(object_attr_getsym(controller, gensym("activeviewname")), gensym("Zov"));
    // The view has to sit inside the drawer component, not merely be recorded as active in the
    // controller.
    EXPECT_TRUE(frame->getDrawer()->isParentOf(zov::view::canvasOf(shown)));
    // The width is compared only after the opening animation ends, since it may still be changing
    // until then.
    ASSERT_TRUE(pumpUntil([&] { return !frame->isAnimating(); }));
    EXPECT_EQ(frame->getDrawerWidth(), zov::window::programDrawerWidth());
    object_free(g_consolePatcher); // its view goes with it, the drawer left empty
    pump(20);
    EXPECT_EQ(object_attr_getobj(controller, gensym("activeview")), nullptr);
}

// Uses a patcher of its own rather than the fixture's, because the test must free it, and its
// window with it, before the last check.
TEST_F(DrawerControllerTest, TheExplorerTheDrawerMadeGoesWithItsWindow)
{
    registerFakeExplorer();
    t_jpatcher *other = zovtest::newPatcher();
    object_method(other, gensym("vis"));
    pump(20);
    t_object *otherView = jpatcher_get_firstview(other);
    ASSERT_NE(otherView, nullptr);
    t_object *drawer = object_attr_getobj(otherView, gensym("drawercontroller"));
    ASSERT_NE(drawer, nullptr);
    // The counters run on across tests, so only the differences from these starting values are
    // checked.
    const long made = g_explorersMade, freed = g_explorersFreed;
    drawercontroller_objectexplorer(drawer, 1, 0, 0);
    drawercontroller_objectexplorer(drawer, 1, 0, 0);
    EXPECT_EQ(g_explorersMade - made, 1) << "the drawer's second use shows the same Explorer";
    EXPECT_EQ(object_attr_getsym(drawer, gensym("activeviewname")), gensym("Explorer"));
    object_free(other);
    // Gives work put off while the window closes a chance to run before the frees are counted.
    pump(20);
    EXPECT_EQ(g_explorersFreed - freed, 1) << "the Explorer outlived its window";
}

} // namespace
