/* pcontrol: each message waits for the low-priority queue, then goes straight to the
   connected objects of its patcher's class, never through their inlets and never to others. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/patcherload.h"
#include "files/pathtable.h"
#include "files/uistandins.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "patcher/patcherrecord.h"
#include "messaging/inlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectsseams.h"
#include "patcherobjectstest.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> g_told;

void toldDblclick(t_object *) { g_told.push_back("dblclick"); }
void toldWclose(t_object *) { g_told.push_back("wclose"); }
void toldFront(t_object *) { g_told.push_back("front"); }
// The two numbers arrive in pointer-sized arguments and are turned back into integers for the
// record: "enable 2 3" is written down as "setrock 2 3".
void toldSetrock(t_object *, void *n, void *m)
{
    g_told.push_back("setrock " + std::to_string(reinterpret_cast<t_ptr_int>(n)) + " " +
                     std::to_string(reinterpret_cast<t_ptr_int>(m)));
}

/* Stands in for a patcher: it answers the three messages by writing them down. */
t_object *newStandIn()
{
    static t_class *const c = [] {
        t_class *k = class_new("pcontrol_standin", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(&toldDblclick), "dblclick", 0);
        class_addmethod(k, zov::asMethod(&toldWclose), "wclose", 0);
        class_addmethod(k, zov::asMethod(&toldFront), "front", 0);
        // Unlike the three methods above, this one takes two raw arguments instead of a message's
        // atoms, hence ATOM_NOTCALLABLE.
        class_addmethod(k, zov::asMethod(&toldSetrock), "setrock", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class Pcontrol : public zovtest::PatcherObjectsTest {
protected:
    void SetUp() override
    {
        PatcherObjectsTest::SetUp();
        g_told.clear();
        maker_ = newStandIn();
        sub_ = newStandIn();
        subInlet_ = inlet_append(sub_, nullptr, nullptr, nullptr);
        t_symbol *poundP = gensym("#P");
        void *previous = poundP->s_thing;
        poundP->s_thing = maker_;
        x_ = make("pcontrol");
        poundP->s_thing = previous;
        // The subpatcher's inlet, a print, and an object of the right class reached at its
        // leftmost inlet (which is the object itself).
        outlet_add(outlet_nth(x_, 0), reinterpret_cast<t_object *>(subInlet_));
        outlet_add(outlet_nth(x_, 0), maker_);
        watch(x_, 0, "print");
    }

    void TearDown() override
    {
        if (x_)
            release(x_);
        object_free(sub_);
        object_free(maker_);
        zov::objects::setObjectsSeams(zov::objects::defaultObjectsSeams());
        PatcherObjectsTest::TearDown();
    }

    t_object *maker_ = nullptr, *sub_ = nullptr, *x_ = nullptr;
    t_inlet *subInlet_ = nullptr;
};

// Nothing may be told before the queue runs. "open" then arrives once as "dblclick", which shows
// that sub_ alone was reached.
TEST_F(Pcontrol, ReachesOnlyTheSubpatcherAndOnlyLater)
{
    send(x_, 0, "open");
    EXPECT_EQ(g_told, Strings{});
    pumpToIdle();
    EXPECT_EQ(g_told, Strings{"dblclick"});
    g_told.clear();
    // "close" becomes "wclose" and "enable" becomes "setrock", with 0 for each number left out.
    // "load" and "loadunique" without a name and "shroud" with a number do nothing, so seven
    // messages leave four entries. The print probe stays silent throughout.
    for (const char *m : {"close", "enable 1", "enable 2 3", "enable", "load", "shroud 5", "loadunique"})
        send(x_, 0, m);
    pumpToIdle();
    EXPECT_EQ(g_told, (Strings{"wclose", "setrock 1 0", "setrock 2 3", "setrock 0 0"}));
    EXPECT_EQ(heard(), Strings{});
}

TEST_F(Pcontrol, HelpOpensTheClassHelpAndFreeingDropsWhatWaits)
{
    zov::objects::ObjectsSeams seams = zov::objects::objectsSeams();
    // Static, so that the lambda can use it without a capture; it is therefore cleared by hand on
    // each run.
    static std::vector<std::string> helped;
    helped.clear();
    seams.openHelp = [](const char *name) { helped.push_back(name); };
    zov::objects::setObjectsSeams(seams);
    send(x_, 0, "help metro");
    // A number is no class name, so only "metro" reaches the help opener.
    send(x_, 0, "help 5");
    pumpToIdle();
    EXPECT_EQ(helped, Strings{"metro"});

    // The message is still waiting when its object is released, and the queue must then drop it:
    // sub_ is alive and would have written "dblclick".
    send(x_, 0, "open");
    release(x_);
    x_ = nullptr;
    pumpToIdle();
    EXPECT_EQ(g_told, Strings{});
}

TEST_F(Pcontrol, LoadAndShroudOpenAPatcherFileByName)
{
    writeFile("child.zovpat", R"({"patcher": {"boxes": [
        {"box": {"zovclass": "newobj", "text": "thispatcher", "patching_rect": [0, 0, 60, 22]}}]}})");
    const short previousDefault = path_getdefault();
    // The files are named without a folder, so the default path must point at the test's own
    // folder; the old default is put back at the end.
    path_setdefault(folder(), 0);
    const long before = zov::patcher::livePatcherCount();
    std::vector<t_object *> children; // each copy's thispatcher, left bound to "#Q" by its load
    for (const char *m : {"load child.zovpat 1 2", "shroud child.zovpat"}) {
        // Clearing the binding first means that whatever "#Q" holds after the queue has run comes
        // from this load and not from the one before.
        gensym("#Q")->s_thing = nullptr;
        send(x_, 0, m);
        // children.size() is the number of copies already open: 0 for the first message and 1 for
        // the second. The count must not move until the queue has run, and then by exactly one.
        EXPECT_EQ(zov::patcher::livePatcherCount(), before + long(children.size())) << m; // not yet
        pumpToIdle();
        EXPECT_EQ(zov::patcher::livePatcherCount(), before + long(children.size()) + 1) << m;
        t_object *child = zov::symbol_bound_object(gensym("#Q"));
        ASSERT_NE(child, nullptr) << m;
        children.push_back(child);
    }
    // Neither message opens anything: the first has no name, and the second has a number where the
    // name belongs. The count stays at the two copies opened above.
    send(x_, 0, "load");
    send(x_, 0, "load 5 child.zovpat");
    pumpToIdle();
    EXPECT_EQ(zov::patcher::livePatcherCount(), before + 2);
    // Each child is the thispatcher inside a loaded copy, so "dispose" sent to it closes that
    // copy. The count drops back once the queue has run.
    for (t_object *child : children)
        send(child, 0, "dispose");
    pumpToIdle();
    EXPECT_EQ(zov::patcher::livePatcherCount(), before);
    path_setdefault(previousDefault, 0);
}

/* A top-level window as the loader asks the window layer about it: the file it shows and its
   patcher. */
struct TestWindow {
    // The object header comes first, since the allocated object is cast to this struct and the two
    // fields after it are read as attributes by their offsets.
    t_object ob;
    t_symbol *filepath;
    t_object *patcher;
};

// Filled by WindowsShown::show and emptied by its destructor. It is global because the iterate
// method is a plain function and has no other way to the windows.
std::vector<TestWindow *> g_windows;

// Stops at the first window for which visit answers non-zero and passes that on as 1; 0 means that
// no window was accepted.
long visitTestWindows(void *, long (*visit)(t_object *, void *), void *data)
{
    for (TestWindow *w : g_windows)
        if (visit(&w->ob, data))
            return 1;
    return 0;
}

/* While it lives, the "jwind" class visits the test's windows instead of none. */
class WindowsShown {
public:
    WindowsShown()
    {
        // The class has to exist before it can be looked up. Its own iterate method is kept in
        // before_, so the destructor can put it back.
        jwind_initclass();
        jwind_ = class_findbyname(gensym("nobox"), gensym("jwind"));
        if (jwind_) {
            before_ = class_method(jwind_, gensym("iterate"));
            class_addmethod(jwind_, zov::asMethod(&visitTestWindows), "iterate", ATOM_NOTCALLABLE, 0);
        }
    }
    // The original method returns before the windows are freed, so no iteration can come upon a
    // freed window.
    ~WindowsShown()
    {
        if (jwind_ && before_)
            class_addmethod(jwind_, before_, "iterate", ATOM_NOTCALLABLE, 0);
        for (TestWindow *w : g_windows)
            object_free(w);
        g_windows.clear();
    }
    // False when the class or its iterate method was not found; the test asserts this before it
    // shows a window.
    bool ready() const { return jwind_ && before_; }
    // The window only points at the patcher. Freeing the window leaves the patcher to its owner,
    // here the fixture.
    void show(t_symbol *filepath, t_object *patcher)
    {
        static t_class *const c = [] {
            t_class *k = class_new("pcontrol_testwindow", nullptr, nullptr, sizeof(TestWindow), nullptr, 0);
            class_addattr(k, attr_offset_new("filepath", gensym("symbol"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(TestWindow, filepath))));
            class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(TestWindow, patcher))));
            class_register(gensym("nobox"), k);
            return k;
        }();
        auto *w = static_cast<TestWindow *>(object_alloc(c));
        w->filepath = filepath;
        w->patcher = patcher;
        g_windows.push_back(w);
    }

private:
    t_class *jwind_ = nullptr;
    method before_ = nullptr;
};

/* "loadunique" brings a copy a window already shows to the front rather than loading the file
   again; "load" always loads. Without windows the loader finds no open copy, so a window layer
   is played by the "jwind" iteration over test windows. */
TEST_F(Pcontrol, LoadUniqueFrontsTheCopyAWindowShows)
{
    const char *child = R"({"patcher": {"boxes": [
        {"box": {"zovclass": "newobj", "text": "thispatcher", "patching_rect": [0, 0, 60, 22]}}]}})";
    writeFile("unique.zovpat", child);
    writeFile("other.zovpat", child);
    const short previousDefault = path_getdefault();
    path_setdefault(folder(), 0);
    t_object *copy = load("unique.zovpat");
    ASSERT_NE(copy, nullptr);
    // The window is given the very path the loaded copy reports, so the loader's comparison can
    // match. An empty path would make the test meaningless, hence the assertion.
    t_symbol *filepath = object_attr_getsym(copy, gensym("filepath"));
    ASSERT_TRUE(filepath && filepath->s_name[0]);
    WindowsShown windows;
    ASSERT_TRUE(windows.ready());
    windows.show(filepath, maker_); // the stand-in answers "front"

    // loaded is how many patchers the message adds. The copy loaded above is already counted in
    // before, so 0 for the first row means that no second copy was opened, and "front" shows that
    // the window's patcher was called instead.
    struct Row {
        const char *message;
        long loaded;
        Strings told;
    } const rows[] = {
        {"loadunique unique.zovpat", 0, {"front"}},
        {"load unique.zovpat", 1, {}},
        {"loadunique other.zovpat", 1, {}}, // no window shows this one
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        g_told.clear();
        gensym("#Q")->s_thing = nullptr;
        const long before = zov::patcher::livePatcherCount();
        send(x_, 0, row.message);
        pumpToIdle();
        EXPECT_EQ(zov::patcher::livePatcherCount(), before + row.loaded);
        EXPECT_EQ(g_told, row.told);
        // Only the rows that load leave a new thispatcher in "#Q". Disposing of it brings the
        // count back, so each row starts from the same state.
        if (t_object *loaded = zov::symbol_bound_object(gensym("#Q"))) {
            send(loaded, 0, "dispose");
            pumpToIdle();
        }
        EXPECT_EQ(zov::patcher::livePatcherCount(), before);
    }
    path_setdefault(previousDefault, 0);
}

TEST_F(Pcontrol, DescribesItsInletAndOutlet)
{
    // Each row gives the box text, 1 for an inlet or 2 for an outlet, its index and the expected
    // text, whose leading space is part of it.
    expectAssists({
        {"pcontrol", 1, 0, " Control Message to Send to Patcher Window"},
        {"pcontrol", 2, 0, " Connect to Inlet of Patcher to be Controlled"},
    });
}

} // namespace
