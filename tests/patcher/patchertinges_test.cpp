/* The selection of one view shown tinted in the other views of a patcher: which views, when
   (dragging), with or without a fade; and the rest of what the patcher's "notify" hears. */
#include <cstdio>
#include <string>
#include <vector>

#include "cordtest.h"
#include "servicetest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertinges.h"
#include "patcher/standins.h"

namespace tingetest {

/* A view that keeps a selection, tells its clients when it changes, and records the tinges
   it is asked for. */
struct View {
    // Must stay the first member, so that a View pointer can also serve as a t_object pointer.
    t_object ob;
    t_atom_long locked;
    t_atom_long presentation;
    // Held by pointer because object_alloc hands out plain memory and runs no C++ constructors.
    // viewNew creates both vectors and viewFree deletes them.
    std::vector<t_atom> *selection;
    std::vector<std::string> *heard;
    // The last value answered by tinge. It is raised before use, so a view's first tinge answers 1
    // and the next one 2.
    long nextValue;
};

t_class *g_class = nullptr;

// Registers each view under a name of its own, so that several can exist side by side and clients
// can attach to them and hear their notifications.
void *viewNew(t_symbol *, long, t_atom *)
{
    auto *v = static_cast<View *>(object_alloc(g_class));
    v->selection = new std::vector<t_atom>;
    v->heard = new std::vector<std::string>;
    object_register(gensym("nobox"), symbol_unique(), v);
    return v;
}

void viewFree(View *v)
{
    delete v->selection;
    delete v->heard;
}

// Records only the number of boxes and the fade flag, and ignores the boxes themselves. The
// running number it returns as a pointer is what fadetinge should later be given, which lets a
// test tell which tinge was faded.
void *tinge(View *v, long count, t_atom *, t_atom *, long, long, long persistent)
{
    char text[64];
    std::snprintf(text, sizeof text, "tinge %ld fade %ld", count, persistent);
    v->heard->push_back(text);
    return reinterpret_cast<void *>(++v->nextValue);
}

void fadeTinge(View *v, void *value)
{
    v->heard->push_back("fadetinge " + std::to_string(reinterpret_cast<long>(value)));
}

// Hands out a fresh copy that the caller frees with sysmem_freeptr. An empty selection gives a
// count of 0 and a null pointer, with nothing to free.
t_zov_err getSelection(View *v, t_object *, long *ac, t_atom **av)
{
    *ac = static_cast<long>(v->selection->size());
    *av = nullptr;
    if (*ac == 0)
        return ZOV_ERR_NONE;
    *av = reinterpret_cast<t_atom *>(sysmem_newptr(*ac * static_cast<long>(sizeof(t_atom))));
    std::copy(v->selection->begin(), v->selection->end(), *av);
    return ZOV_ERR_NONE;
}

// Replaces the whole selection and sends nothing itself. The notification comes from setting the
// attribute, which is why select goes through object_attr_setvalueof.
t_zov_err setSelection(View *v, t_object *, long ac, t_atom *av)
{
    v->selection->assign(av, av + ac);
    return ZOV_ERR_NONE;
}

void registerView()
{
    // SetUp calls this before each test, but the class may be registered only once per process.
    if (g_class)
        return;
    g_class = class_new("tingeview", zov::asMethod(&viewNew), zov::asMethod(&viewFree), sizeof(View), nullptr,
                        ATOM_VARLIST, 0);
    class_addattr(g_class, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(View, locked)));
    class_addattr(g_class,
                  attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr, offsetof(View, presentation)));
    // The selection lives in a vector, so it needs accessor functions, where locked and
    // presentation can be read straight from their offsets.
    class_addattr(g_class, attribute_new("selectedboxes", gensym("object"), 0, zov::asMethod(&getSelection),
                                         zov::asMethod(&setSelection)));
    // These two methods are called with plain C arguments and not with atoms, so their signatures
    // must match what the caller passes.
    class_addmethod(g_class, zov::asMethod(&tinge), "tinge", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&fadeTinge), "fadetinge", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_class);
}

class Tinges : public zovtest::CordTest {
protected:
    void SetUp() override
    {
        CordTest::SetUp();
        registerView();
        a = boxAt("a", 0, 0);
        b = boxAt("b", 0, 50);
    }
    void TearDown() override
    {
        // Each view leaves the patcher before it is freed, so the patcher is not left with a
        // pointer to a dead view. This happens ahead of the base tear-down, while the patcher
        // still exists.
        for (View *v : views) {
            jpatcher_unlinkview(patcher, &v->ob);
            object_free(v);
        }
        CordTest::TearDown();
    }
    View *addView(long locked, long presentation)
    {
        // The modes are written straight into the fields and before linking, so setting them up
        // sends no attribute notification that a test could hear.
        auto *v = static_cast<View *>(object_new_typed(gensym("nobox"), gensym("tingeview"), 0, nullptr));
        v->locked = locked;
        v->presentation = presentation;
        jpatcher_linkview(patcher, &v->ob);
        views.push_back(v);
        return v;
    }
    /* The user selects boxes in the view: its clients hear the attribute change
       ("attr_modified"). */
    void select(View *v, std::vector<t_jbox *> boxes)
    {
        std::vector<t_atom> atoms;
        for (t_jbox *box : boxes)
            atoms.push_back(zov::objectAtom(box));
        // An empty list of boxes passes a count of 0, and the setter then simply empties the
        // selection.
        object_attr_setvalueof(v, gensym("selectedboxes"), static_cast<long>(atoms.size()), atoms.data());
    }
    void tell(View *v, const char *what) { object_notify(v, gensym(what), nullptr); }
    // Returns what the view has heard and empties the record, so each check covers only what
    // happened since the previous take.
    static std::vector<std::string> take(View *v)
    {
        std::vector<std::string> heard = *v->heard;
        v->heard->clear();
        return heard;
    }

    t_jbox *a = nullptr, *b = nullptr;
    std::vector<View *> views;
};

using Heard = std::vector<std::string>;

// The first view of each case makes the selection. A tinge is expected in a view only if its
// presentation mode differs from the source's and it is itself unlocked.
TEST_F(Tinges, ByViewsAndModes)
{
    struct Case {
        const char *what;
        std::vector<std::pair<long, long>> views; // (locked, presentation); the first selects
        std::vector<Heard> expected;               // per view
    };
    // Both boxes are selected, hence the count 2, and a plain selection asks for no lasting tinge,
    // hence the 0.
    const Heard one{"tinge 2 fade 0"};
    const Case cases[] = {
        {"one view never tints", {{0, 0}}, {{}}},
        {"two patching views", {{0, 0}, {0, 0}}, {{}, {}}},
        {"two presentation views", {{0, 1}, {0, 1}}, {{}, {}}},
        {"patching to presentation", {{0, 0}, {0, 1}}, {{}, one}},
        {"presentation to patching", {{0, 1}, {0, 0}}, {{}, one}},
        {"a locked view of the other mode is left alone", {{0, 0}, {1, 1}}, {{}, {}}},
        {"the source's own lock does not matter", {{1, 0}, {0, 1}}, {{}, one}},
        {"three views: only the other mode", {{0, 0}, {0, 0}, {0, 1}}, {{}, {}, one}},
    };
    for (const Case &c : cases) {
        // Views of the previous case would be tinted too, so they are unlinked and freed first.
        // The vector must also be cleared, or TearDown would free them a second time.
        for (View *v : views) {
            jpatcher_unlinkview(patcher, &v->ob);
            object_free(v);
        }
        views.clear();
        for (auto [locked, presentation] : c.views)
            addView(locked, presentation);
        select(views[0], {a, b});
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(take(views[i]), c.expected[i]) << c.what << ", view " << i;
    }
}

// Two selections during the drag leave the target silent. The end of the drag brings one tinge
// with the selection as it then stands, two boxes, and not one for each change.
TEST_F(Tinges, NothingWhileDraggingAndOnceWhenTheDragEnds)
{
    View *source = addView(0, 0);
    View *target = addView(0, 1);
    tell(source, "startdrag");
    select(source, {a});
    select(source, {a, b});
    EXPECT_EQ(take(target), Heard{});
    tell(source, "enddrag");
    EXPECT_EQ(take(target), Heard{"tinge 2 fade 0"});
    select(source, {b});
    EXPECT_EQ(take(target), Heard{"tinge 1 fade 0"}) << "selecting after the drag tints again";
}

TEST_F(Tinges, AnEmptySelectionTintsNothing)
{
    View *source = addView(0, 0);
    View *target = addView(0, 1);
    select(source, {});
    // Ending a drag is also a moment at which the selection is shown, so the empty case is tried
    // by that path as well.
    tell(source, "enddrag");
    EXPECT_EQ(take(target), Heard{});
}

// In each target the selection answers 1 and the start of the move answers 2, so the end of the
// move must hand back 2. Each view gets its own value back, and a second end finds nothing left to
// fade.
TEST_F(Tinges, AMoveKeepsItsTingeUntilItEndsAndThenFadesIt)
{
    View *source = addView(0, 0);
    View *first = addView(0, 1);
    View *second = addView(0, 1);
    select(source, {a});
    // Drops the tinge caused by the selection itself, so that the checks below see only the move.
    take(first), take(second);
    tell(source, "startmoveboxes");
    EXPECT_EQ(take(first), Heard{"tinge 1 fade 1"});
    EXPECT_EQ(take(second), Heard{"tinge 1 fade 1"});
    tell(source, "endmoveboxes");
    EXPECT_EQ(take(first), Heard{"fadetinge 2"}) << "the value that view's tinge answered";
    EXPECT_EQ(take(second), Heard{"fadetinge 2"});
    tell(source, "endmoveboxes");
    EXPECT_EQ(take(first), Heard{}) << "faded once";
}

// The selection answers 1 and the two moves answer 2 and 3. Only 3 is faded at the end: the second
// start forgets the value 2 without a fadetinge call for it.
TEST_F(Tinges, ASecondMoveReplacesTheFirstWithoutFadingIt)
{
    View *source = addView(0, 0);
    View *target = addView(0, 1);
    select(source, {a});
    take(target);
    tell(source, "startmoveboxes");
    tell(source, "startmoveboxes");
    EXPECT_EQ(take(target), (Heard{"tinge 1 fade 1", "tinge 1 fade 1"}));
    tell(source, "endmoveboxes");
    EXPECT_EQ(take(target), Heard{"fadetinge 3"}) << "the second tinge's value";
}

TEST_F(Tinges, AViewThatLeftBeforeTheEndIsNotFaded)
{
    View *source = addView(0, 0);
    View *leaving = addView(0, 1);
    View *staying = addView(0, 1);
    select(source, {a});
    take(leaving), take(staying);
    tell(source, "startmoveboxes");
    // Unlinked in the middle of the move, while a tinge for this view is still waiting for its
    // fade. The end must pass over it and still reach the other view.
    jpatcher_unlinkview(patcher, &leaving->ob);
    tell(source, "endmoveboxes");
    EXPECT_EQ(take(leaving), Heard{"tinge 1 fade 1"});
    EXPECT_EQ(take(staying), (Heard{"tinge 1 fade 1", "fadetinge 2"}));
    // Linked again so that the unlink in TearDown finds it in the patcher like the other views.
    jpatcher_linkview(patcher, &leaving->ob);
}

// Uses a patcher of its own, because the fixture's must outlive the test. The views survive the
// patcher, and a change in one of them must no longer lead to a call in the other.
TEST_F(Tinges, APatcherFreedBeforeItsViewsHearsThemNoMore)
{
    t_jpatcher *p = zovtest::newPatcher();
    View *source = static_cast<View *>(object_new_typed(gensym("nobox"), gensym("tingeview"), 0, nullptr));
    View *target = static_cast<View *>(object_new_typed(gensym("nobox"), gensym("tingeview"), 0, nullptr));
    // Puts the target in the other mode, so that it would be tinted if the patcher were still
    // listening. Without this the silence would prove nothing.
    target->presentation = 1;
    jpatcher_linkview(p, &source->ob);
    jpatcher_linkview(p, &target->ob);
    object_free(p);
    // The box belongs to the fixture's patcher and serves only to make the selection non-empty.
    select(source, {a});
    tell(source, "enddrag");
    EXPECT_EQ(take(target), Heard{});
    object_free(source);
    object_free(target);
}

} // namespace tingetest

namespace tingeservicestest {

/* A holder with the background mode and colour of a box that shows a patcher. */
struct Holder {
    t_object ob;
    t_atom_long bgmode;
    double bgcolor[4];
};

t_class *holderClass()
{
    // A static local initialised by a lambda, so the class is built and registered on the first
    // call and reused afterwards.
    static t_class *c = [] {
        t_class *k = class_new("bgholder", nullptr, nullptr, sizeof(Holder), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("bgmode", gensym("long"), 0, nullptr, nullptr, offsetof(Holder, bgmode)));
        class_addattr(k, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(Holder, bgcolor)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class PatcherServicesHere : public zovtest::CordTest {};

// Mode 1 keeps the patcher's colour and mode 2 takes all four parts from the box. For 0 and 7 the
// red, green and blue stay as they were and only alpha drops to 0.
TEST_F(PatcherServicesHere, TheBackgroundColourOfAPatcherShownInABox)
{
    struct Case {
        const char *what;
        bool holder;
        t_atom_long mode;
        t_jrgba expected;
    };
    const Case cases[] = {
        {"no box: as it is", false, 0, {0.2, 0.3, 0.4, 1}},
        {"the patcher's colour", true, 1, {0.2, 0.3, 0.4, 1}},
        {"the box's colour", true, 2, {0.9, 0.8, 0.7, 0.5}},
        {"transparent", true, 0, {0.2, 0.3, 0.4, 0}},
        {"an unknown mode is transparent", true, 7, {0.2, 0.3, 0.4, 0}},
    };
    auto *holder = static_cast<Holder *>(object_alloc(holderClass()));
    holder->bgcolor[0] = 0.9, holder->bgcolor[1] = 0.8, holder->bgcolor[2] = 0.7, holder->bgcolor[3] = 0.5;
    for (const Case &c : cases) {
        holder->bgmode = c.mode;
        // The holder is set directly as the box around the patcher, so no real parent patcher is
        // needed. Null stands for a patcher that is not shown in a box.
        patcher->box = c.holder ? &holder->ob : nullptr;
        // Set anew for each case because the call changes the colour in place.
        t_jrgba colour{0.2, 0.3, 0.4, 1};
        jpatcher_bgcolor_override(patcher, &colour);
        EXPECT_EQ(colour.red, c.expected.red) << c.what;
        EXPECT_EQ(colour.green, c.expected.green) << c.what;
        EXPECT_EQ(colour.alpha, c.expected.alpha) << c.what;
    }
    // Cleared before the holder is freed, so that the tear-down does not meet a pointer to a dead
    // box.
    patcher->box = nullptr;
    object_free(holder);
}

TEST_F(PatcherServicesHere, SnapToGridNotifyTellsTheViews)
{
    t_atom a = zov::objectAtom(patcher);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    object_method(patcher, gensym("snaptogrid_notify"));
    // The notification reaches the view through the queues, so they must run before its record is
    // read.
    zovtest::runQueues();
    const std::vector<std::string> heard = zov::patcher::viewNotifications(view);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "patchernotify snaptogrid"), heard.end());
}

// The value is replaced only if three things hold: the change names the patcher's class, the
// current value equals the old default, and the patcher has no defaults object of its own.
TEST_F(PatcherServicesHere, AChangedDefaultReplacesOnlyTheValueThatWasTheOldDefault)
{
    t_symbol *attr = gensym("editing_bgcolor");
    // Reads the attribute into a vector and frees the returned atoms, so that values can be
    // compared as a whole.
    auto value = [&] {
        long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(patcher, attr, &ac, &av);
        std::vector<double> v;
        for (long i = 0; i < ac; ++i)
            v.push_back(atom_getfloat(av + i));
        if (av)
            sysmem_freeptr(av);
        return v;
    };
    long oldCount = 0;
    t_atom *oldValue = nullptr;
    // These atoms serve as the old default in the cases below, so they are freed only after the
    // loop.
    ASSERT_EQ(object_attr_getvalueof(patcher, attr, &oldCount, &oldValue), ZOV_ERR_NONE);
    const std::vector<double> before = value();
    t_atom newValue[4] = {zov::floatAtom(0.1), zov::floatAtom(0.2), zov::floatAtom(0.3), zov::floatAtom(1)};
    t_atom other[4] = {zov::floatAtom(0.5), zov::floatAtom(0.5), zov::floatAtom(0.5), zov::floatAtom(1)};
    t_jpatcher *sender = zovtest::newPatcher();
    struct Case {
        const char *what;
        const char *classname;
        t_atom *old;
        bool localDefaults;
        bool changes;
    };
    // The one case that changes the value must stay last, since the others compare with the value
    // read before the loop.
    const Case cases[] = {
        {"another class's default", "otherclass", oldValue, false, false},
        {"a value that is not the old default", "jpatcher", other, false, false},
        {"a local defaults object speaks for the patcher", "jpatcher", oldValue, true, false},
        {"the old default: replaced", "jpatcher", oldValue, false, true},
    };
    for (const Case &c : cases) {
        // Any object stored under this name counts as local defaults. A new patcher is merely a
        // handy one.
        if (c.localDefaults)
            object_obex_store(patcher, gensym("defaults"), &zovtest::newPatcher()->ob);
        t_defaultvaluechange change{&sender->ob, 4, c.old, attr, gensym(c.classname), 4, newValue, attr};
        jpatcher_notify(patcher, gensym("defaults"), gensym("defaultvaluechanged"), sender, &change);
        EXPECT_EQ(value(), c.changes ? std::vector<double>({0.1, 0.2, 0.3, 1}) : before) << c.what;
        if (c.localDefaults) {
            t_object *local = nullptr;
            object_obex_lookup(patcher, gensym("defaults"), &local);
            // Taken out of the patcher's store before it is freed, so that no later lookup finds a
            // dead object and the next case starts without local defaults.
            object_obex_chuck(patcher, gensym("defaults"));
            object_free(local);
        }
    }
    sysmem_freeptr(oldValue);
    object_free(sender);
}

class Preview : public zovtest::PatcherTest {};

// One call on the parent must reach bquiet objects both at the top level and inside the
// subpatcher, while the bprobe object, which lacks the method, stays untouched.
TEST_F(Preview, NotifyPreviewReachesEveryObjectThatTakesItSubpatchersIncluded)
{
    zovtest::registerServiceProbes();
    using zovtest::objectBox;
    t_jpatcher *p = zovtest::patcherFromJson(zovtest::patcherJson(
        objectBox("top", "bquiet") + "," + objectBox("deaf", "bprobe") + "," +
        zovtest::subpatcherBox("sub", "inner", objectBox("inner", "bquiet"))));
    ASSERT_NE(p, nullptr);
    long index = 0;
    auto *sub = static_cast<t_jpatcher *>(object_subpatcher(zovtest::objectWithId(p, "sub"), &index, nullptr));
    ASSERT_NE(sub, nullptr);
    // Starts from a known value, so that a wrongly delivered 7 would show.
    zovtest::probeWithId(p, "deaf")->state = 0;
    // The number travels as a pointer-sized argument, and each receiver keeps it in state, where
    // the checks read it.
    object_method(p, gensym("notifypreview"), reinterpret_cast<void *>(7));
    EXPECT_EQ(zovtest::probeWithId(p, "top")->state, 7);
    EXPECT_EQ(zovtest::probeWithId(sub, "inner")->state, 7);
    EXPECT_EQ(zovtest::probeWithId(p, "deaf")->state, 0) << "one without the method is passed over";
    object_free(p);
}

} // namespace tingeservicestest
