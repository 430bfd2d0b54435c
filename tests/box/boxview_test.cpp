/* The box-view record: a box whose object can show a view gets the eight settings, exchanges
   its plain and view sizes when the view is switched, keeps the saved settings until it is
   ready, refuses settings of the wrong kind, and scrolls its contents on a Command-Shift drag. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/boxview.h"
#include "boxtest.h"
#include "data/dictionary.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

// Both classes are registered with the same code and differ only in name, so the variations the
// plug-in test finds come from the name alone.
const char *const kViewBox = "testviewholder";
const char *const kPluginBox = "vst~";

// The t_jbox comes first, so one pointer serves as the object, the box and the ViewBox. The colour
// is reached through its offset as an attribute of four doubles.
struct ViewBox {
    t_jbox box;
    t_jrgba bgcolor;
};

/* What a contained view was told: its last offset and how often. */
struct Contained {
    // First member, so that the t_object pointer the box hands back for a contained view can be
    // cast to Contained.
    t_object ob;
    t_pt offset;
    long updates;
};

// Lets a test tell a size that came from the object from one that was remembered: only the first
// kind raises this count.
int g_defaultSizeAsks = 0;
std::vector<int> g_cursors;
std::vector<std::string> g_clues;

void *viewBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    auto *x = static_cast<ViewBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x || jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE)
        return nullptr;
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

void viewBoxFree(ViewBox *x) { jbox_free(&x->box); }
// The answer to "candisplayview". It is what marks these boxes as able to show a view and so
// brings them the view settings.
long answerOne(ViewBox *) { return 1; }

void defaultSize(ViewBox *, t_size *patching, t_size *presentation)
{
    // Both sizes differ from the 40 by 20 and 30 by 15 that holder() writes, so a test can see
    // from the numbers alone where a size came from.
    ++g_defaultSizeAsks;
    *patching = {150, 100};
    *presentation = {120, 80};
}

void containedUpdateOffset(Contained *x, double dx, double dy)
{
    x->offset = {dx, dy};
    ++x->updates;
}

// Looks the class up by name, so registerClasses must have put it in "nobox" before a box is asked
// for its view.
t_object *makeContained(ViewBox *)
{
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("testcontainedview"), 0, nullptr));
}

void *containedNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<Contained *>(object_alloc(class_findbyname(gensym("nobox"), gensym("testcontainedview"))));
    if (x) {
        x->offset = {0, 0};
        x->updates = 0;
    }
    return x;
}

void registerClasses()
{
    t_class *contained = class_new("testcontainedview", zov::asMethod(&containedNew), nullptr, sizeof(Contained),
                                   nullptr, ATOM_VARLIST, 0);
    // The handler takes two raw doubles rather than atoms, hence the type that keeps it from being
    // called as an ordinary message.
    class_addmethod(contained, zov::asMethod(&containedUpdateOffset), "updateoffset", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), contained);
    for (const char *name : {kViewBox, kPluginBox}) {
        t_class *c = class_new(name, zov::asMethod(&viewBoxNew), zov::asMethod(&viewBoxFree), sizeof(ViewBox), nullptr,
                               ATOM_VARLIST, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_addmethod(c, zov::asMethod(&answerOne), "candisplayview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&defaultSize), "boxview_getdefaultsize", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&makeContained), "getboxview", ATOM_NOTCALLABLE, 0);
        class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<long>(offsetof(ViewBox, bgcolor))));
        class_register(gensym("box"), c);
    }
}

class BoxView : public zovtest::BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        static bool registered = false;
        if (!registered) {
            registerClasses();
            registered = true;
        }
    }
    void SetUp() override
    {
        BoxTest::SetUp();
        g_defaultSizeAsks = 0;
        g_cursors.clear();
        g_clues.clear();
        // Kept whole, and the copy below changes just two entries, so the remaining services go on
        // working as before during the test.
        saved = zov::box::boxServices();
        zov::box::BoxServices s = saved;
        s.setCursor = [](t_object *, t_object *, int cursor) { g_cursors.push_back(cursor); };
        s.writeClue = [](const char *headline, const char *text) { g_clues.push_back(std::string(headline) + ": " + text); };
        zov::box::setBoxServices(s);
    }
    void TearDown() override
    {
        // The real services return before the base class frees the patcher, so boxes that are
        // freed there no longer reach the recorders.
        zov::box::setBoxServices(saved);
        BoxTest::TearDown();
    }

    // The extra text is pasted in after the last entry and before the closing brace, so it must
    // begin with a comma, as in , "border": 1.
    t_jbox *holder(const std::string &extra = "")
    {
        return make(std::string(R"({"zovclass": "testviewholder", "patching_rect": [10, 10, 40, 20],
                                    "presentation_rect": [5, 5, 30, 15])") +
                    extra + "}");
    }
    static t_size size(t_jbox *b, bool presentation)
    {
        t_rect r{};
        if (presentation)
            jbox_get_presentation_rect(&b->b_ob, &r);
        else
            jbox_get_patching_rect(&b->b_ob, &r);
        return {r.width, r.height};
    }
    // Sets the attribute first and then reports the change, so that the second call already finds
    // the new state.
    static void switchView(t_jbox *b, long on)
    {
        object_attr_setlong(b, gensym("viewvisibility"), on);
        jboxview_viewvisibilitychanged(b);
    }
    static std::vector<double> offsetOf(t_jbox *b)
    {
        // Starts at -1, so a getter that writes nothing cannot pass for an offset of 0, 0.
        double o[2] = {-1, -1};
        object_attr_getdouble_array(b, gensym("offset"), 2, o);
        return {o[0], o[1]};
    }

    zov::box::BoxServices saved;
};

// The steps run on one box and each starts from the sizes the one before it left, so their order
// is part of the test.
TEST_F(BoxView, TheViewSwitchExchangesPlainAndViewSizes)
{
    t_jbox *b = holder();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(jbox_get_jboxview(b), nullptr);
    struct Step {
        const char *what;
        long on;
        t_size resizeTo;  // a user's resize after the switch; width -1 for none
        t_size patching, presentation;
        // The running total, not a count for the step. It stays at 1 after the first switch
        // because the later ones must use remembered sizes.
        int asks;
    } steps[] = {
        {"first switch on asks the object", 1, {-1, -1}, {150, 100}, {120, 80}, 1},
        {"the user resizes the view", 1, {170, 110}, {170, 110}, {120, 80}, 1},
        {"off gives back the plain size", 0, {-1, -1}, {40, 20}, {30, 15}, 1},
        {"on again gives the size the user left", 1, {-1, -1}, {170, 110}, {120, 80}, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.resizeTo.width < 0)
            switchView(b, s.on);
        else {
            // Read first so that only the size changes and the position is kept. Just the patching
            // rectangle is resized, which is why the presentation size stays at 120 by 80.
            t_rect r{};
            jbox_get_patching_rect(&b->b_ob, &r);
            r.width = s.resizeTo.width;
            r.height = s.resizeTo.height;
            jbox_set_patching_rect(&b->b_ob, &r);
        }
        EXPECT_EQ(size(b, false).width, s.patching.width);
        EXPECT_EQ(size(b, false).height, s.patching.height);
        EXPECT_EQ(size(b, true).width, s.presentation.width);
        EXPECT_EQ(size(b, true).height, s.presentation.height);
        EXPECT_EQ(g_defaultSizeAsks, s.asks);
    }
    // Clearing the cache makes the next switch on ask again.
    switchView(b, 0);
    // The remembered view size is 170 by 110 at this point. A width of 150 after the next switch
    // therefore shows that the object was asked again and the cache was not used.
    object_method(b, gensym("clearsizecache"));
    switchView(b, 1);
    EXPECT_EQ(g_defaultSizeAsks, 2);
    EXPECT_EQ(size(b, false).width, 150);
    // The box keeps its place through every switch.
    t_rect r{};
    jbox_get_patching_rect(&b->b_ob, &r);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 10);
}

// The box is loaded with its view already on, so no switch has recorded a plain size. Switching
// off must then leave the loaded width of 40 alone, and must not ask the object for a default
// either.
TEST_F(BoxView, OffWithoutARecordedPlainSizeKeepsTheWidth)
{
    t_jbox *b = holder(R"(, "viewvisibility": 1)");
    ASSERT_NE(b, nullptr);
    switchView(b, 0);
    EXPECT_EQ(size(b, false).width, 40);
    EXPECT_EQ(g_defaultSizeAsks, 0);
}

TEST_F(BoxView, SavedSettingsWaitForReadyAndAreWrittenBack)
{
    t_jbox *b = holder(R"(, "offset": [10, 20], "border": 1, "bgmode": 2, "viewvisibility": 1)");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(offsetOf(b), (std::vector<double>{10, 20}));
    EXPECT_EQ(object_attr_getchar(b, gensym("border")), 1);
    EXPECT_EQ(object_attr_getchar(b, gensym("bgmode")), 2);
    // The settings are held under this name only until the box is ready. Since the constructor has
    // already called jbox_ready, the lookup has to fail while the values above are in place.
    t_object *cache = nullptr;
    EXPECT_NE(object_obex_lookup(b, gensym("cached_jboxview_attributes"), &cache), ZOV_ERR_NONE);

    t_dictionary *d = dictionary_new();
    jbox_appendtodictionary(b, d);
    // Settings away from their defaults are written; those at them are not (older files keep
    // their bytes).
    for (const char *key : {"viewvisibility", "offset", "bgmode", "border"})
        EXPECT_TRUE(dictionary_hasentry(d, gensym(key))) << key;
    for (const char *key : {"lockeddragscroll", "clickthrough", "enablehscroll", "enablevscroll"})
        EXPECT_FALSE(dictionary_hasentry(d, gensym(key))) << key;
    // The saved dictionary goes through the same creation path as a loaded box, which checks that
    // what was written can also be read.
    t_atom a = zov::objectAtom(d), result{};
    atom_setobj(&result, nullptr);
    jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
    // Freed before the new box is examined, so its settings must not depend on the dictionary any
    // longer.
    object_free(d);
    auto *again = static_cast<t_jbox *>(atom_getobj(&result));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(offsetOf(again), (std::vector<double>{10, 20}));
    EXPECT_EQ(object_attr_getchar(again, gensym("border")), 1);
    EXPECT_EQ(object_attr_getchar(again, gensym("viewvisibility")), 1);
    // The bgcolor is editable only while the mode overrides it.
    EXPECT_EQ(object_attr_getdisabled(&again->b_ob, gensym("bgcolor")), 0);
    // The loaded mode 2 leaves the colour enabled. Changing the mode on the living box to 1 must
    // disable it without a reload.
    object_attr_setlong(again, gensym("bgmode"), 1);
    EXPECT_EQ(object_attr_getdisabled(&again->b_ob, gensym("bgcolor")), 1);
}

TEST_F(BoxView, ACacheIsKeptOnlyForADictionaryWithSettings)
{
    t_jbox *b = holder();
    ASSERT_NE(b, nullptr);
    t_object *cache = nullptr;
    // A rectangle is no view setting, so a dictionary holding nothing else must not leave a cache
    // behind.
    t_dictionary *none = dictionary_fromjson(R"({"patching_rect": [1, 2, 3, 4]})");
    jboxview_cachejboxviewattributes(b, none);
    EXPECT_NE(object_obex_lookup(b, gensym("cached_jboxview_attributes"), &cache), ZOV_ERR_NONE);
    t_dictionary *one = dictionary_fromjson(R"({"border": 1})");
    jboxview_cachejboxviewattributes(b, one);
    EXPECT_EQ(object_obex_lookup(b, gensym("cached_jboxview_attributes"), &cache), ZOV_ERR_NONE);
    // Restoring also uses the cache up: the border becomes 1 and the lookup fails again, so old
    // settings cannot be applied a second time.
    jboxview_restorejboxviewattributes(b);
    EXPECT_EQ(object_attr_getchar(b, gensym("border")), 1);
    EXPECT_NE(object_obex_lookup(b, gensym("cached_jboxview_attributes"), &cache), ZOV_ERR_NONE);
    // Caching did not take the dictionaries over, so both are still the test's to free.
    object_free(none);
    object_free(one);
}

TEST_F(BoxView, SettingsOfTheWrongKindAreIgnored)
{
    t_jbox *b = holder();
    ASSERT_NE(b, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows share one box and run in order. The first sets the offset to 3, 4, and the four
    // rejected offsets after it must leave exactly that; likewise bgmode stays at 2 through 9 and
    // -1.
    struct Case {
        const char *key;
        std::vector<t_atom> atoms;
        bool accepted;
    } cases[] = {
        {"offset", {zov::floatAtom(3), zov::floatAtom(4)}, true},
        {"offset", {zov::floatAtom(nan), zov::floatAtom(4)}, false},
        {"offset", {zov::floatAtom(std::numeric_limits<double>::infinity()), zov::floatAtom(4)}, false},
        {"offset", {zov::floatAtom(5)}, false},
        {"offset", {zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym("b"))}, false},
        {"bgmode", {zov::longAtom(2)}, true},
        {"bgmode", {zov::longAtom(9)}, false},
        {"bgmode", {zov::longAtom(-1)}, false},
        {"border", {zov::symbolAtom(gensym("yes"))}, false},
        {"border", {}, false},
        {"clickthrough", {zov::floatAtom(1)}, true},
        {"enablehscroll", {zov::objectAtom(b)}, false},
        {"viewvisibility", {zov::floatAtom(nan)}, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.atoms.size()));
        long before = 0, after = 0;
        t_atom *was = nullptr, *now = nullptr;
        // With a count of 0 and a null pointer the getter allocates the atoms itself, so both
        // arrays are freed at the end of the round.
        object_attr_getvalueof(b, gensym(c.key), &before, &was);
        const t_zov_err err =
            object_attr_setvalueof(b, gensym(c.key), static_cast<long>(c.atoms.size()), c.atoms.data());
        object_attr_getvalueof(b, gensym(c.key), &after, &now);
        ASSERT_EQ(before, after);
        bool same = true;
        // Read as floats whatever the attribute's own type, so one comparison serves the offset's
        // doubles and the small integers alike.
        for (long i = 0; i < after; ++i)
            same = same && atom_getfloat(was + i) == atom_getfloat(now + i);
        EXPECT_EQ(err == ZOV_ERR_NONE, c.accepted);
        // An accepted row must also change the value, so a new accepted row needs a value other
        // than the one the rows before it left.
        EXPECT_EQ(same, !c.accepted);
        sysmem_freeptr(was);
        sysmem_freeptr(now);
    }
    // The same from a file: every bad value leaves the default.
    t_jbox *loaded = holder(R"(, "offset": "far away", "bgmode": 9, "border": "thick", "clickthrough": [],
                             "enablevscroll": {"a": 1})");
    // Bad settings must not stop the box from being made; they are dropped one by one and the box
    // loads.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(offsetOf(loaded), (std::vector<double>{0, 0}));
    EXPECT_EQ(object_attr_getchar(loaded, gensym("bgmode")), 0);
    EXPECT_EQ(object_attr_getchar(loaded, gensym("border")), 0);
    EXPECT_EQ(object_attr_getchar(loaded, gensym("enablevscroll")), 0);
}

TEST_F(BoxView, APluginBoxHasItsOwnVariations)
{
    t_jbox *b = make(R"({"zovclass": "vst~", "patching_rect": [10, 10, 40, 20]})");
    ASSERT_NE(b, nullptr);
    // These three must not exist on the box at all, whereas the two checked below exist but are
    // hidden, so they can still be read and set.
    for (const char *missing : {"lockeddragscroll", "enablehscroll", "enablevscroll"})
        EXPECT_EQ(object_attr_get(&b->b_ob, gensym(missing)), nullptr) << missing;
    for (const char *hidden : {"clickthrough", "bgmode"})
        EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym(hidden), gensym("invisible")), 1) << hidden;
    t_atom *label = nullptr;
    long n = 0;
    object_attr_attr_getvalueof(&b->b_ob, gensym("viewvisibility"), gensym("label"), &n, &label);
    // Checked with an assertion that ends the test, because the next line reads the first atom.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(atom_getsym(label)->s_name, "Show Controls in Patcher");
    sysmem_freeptr(label);
}

TEST_F(BoxView, ACommandShiftDragScrollsTheContents)
{
    struct Case {
        const char *what;
        // In modifiers Command counts 1 and Shift 2, so 3 is both together.
        long locked, lockeddragscroll, modifiers;
        bool scrolls;
    } cases[] = {
        {"unlocked, Command and Shift", 0, 0, 3, true},
        {"unlocked, Shift alone", 0, 0, 2, false},
        {"unlocked, Command alone", 0, 0, 1, false},
        {"locked without drag-scrolling", 1, 0, 3, false},
        {"locked with drag-scrolling", 1, 1, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_clues.clear();
        g_cursors.clear();
        // A new box for each row, so the offset starts at 0, 0 every time. The boxes stay in the
        // fixture's patcher and are freed with it.
        t_jbox *b = holder(R"(, "viewvisibility": 1)");
        ASSERT_NE(b, nullptr);
        object_attr_setlong(b, gensym("lockeddragscroll"), c.lockeddragscroll);
        t_object *outer = view(c.locked, 0);
        // Makes the box create its contained view for this outer view. That happens only while the
        // view is visible, hence the "viewvisibility" of 1 above.
        object_method(b, gensym("internalnewpatcherview"), outer);
        auto *inner = reinterpret_cast<Contained *>(jboxview_find_containedview(b, outer));
        ASSERT_NE(inner, nullptr);
        // The press at 10, 10 is the point the drag is measured from. The moves then give offsets
        // of 10.5, 5 and 15.7, 30.2, and the clues show them cut to whole numbers: 10, 5 and 15,
        // 30.
        jboxview_mousedown(b, outer, {10, 10}, c.modifiers);
        jboxview_mousedrag(b, outer, {20.5, 15}, c.modifiers);
        jboxview_mousedrag(b, outer, {25.7, 40.2}, c.modifiers);
        jboxview_mouseup(b, outer, {25.7, 40.2}, c.modifiers);
        if (c.scrolls) {
            // Compared within a tolerance because 25.7 minus 10 is not exact in binary.
            EXPECT_NEAR(offsetOf(b)[0], 15.7, 1e-9);
            EXPECT_NEAR(offsetOf(b)[1], 30.2, 1e-9);
            EXPECT_NEAR(inner->offset.x, 15.7, 1e-9);
            EXPECT_EQ(g_clues, (std::vector<std::string>{"Move bpatcher Contents: X Offset 10, Y Offset 5",
                                                         "Move bpatcher Contents: X Offset 15, Y Offset 30"}));
            // Two entries for a press, two moves and a release: the cursor is not set again on
            // each move.
            EXPECT_EQ(g_cursors, (std::vector<int>{7, 1}));
        } else {
            EXPECT_EQ(offsetOf(b), (std::vector<double>{0, 0}));
            EXPECT_TRUE(g_clues.empty());
            EXPECT_TRUE(g_cursors.empty());
        }
        // A drag after the release moves nothing.
        const std::vector<double> settled = offsetOf(b);
        // Were the drag still active, this move would give an offset of 80, 80.
        jboxview_mousedrag(b, outer, {90, 90}, c.modifiers);
        EXPECT_EQ(offsetOf(b), settled);
        // The contained view belongs to this outer view and is given up before the outer one is
        // freed; the lookup must then find nothing.
        object_method(b, gensym("freepatcherview"), outer);
        EXPECT_EQ(jboxview_find_containedview(b, outer), nullptr);
        object_free(outer);
    }
}

TEST_F(BoxView, AnOffsetReachesEveryContainedViewAndHiddenViewsMakeNone)
{
    t_jbox *b = holder(R"(, "viewvisibility": 1)");
    ASSERT_NE(b, nullptr);
    // Two outer views on one box, one unlocked and one locked. Each gets a contained view of its
    // own, and the offset must reach both.
    t_object *outers[2] = {view(0, 0), view(1, 0)};
    for (t_object *o : outers)
        object_method(b, gensym("internalnewpatcherview"), o);
    // One value is negative on purpose: an offset may lie on either side of zero.
    t_atom to[2] = {zov::floatAtom(-4), zov::floatAtom(8)};
    object_attr_setvalueof(b, gensym("offset"), 2, to);
    for (t_object *o : outers) {
        auto *inner = reinterpret_cast<Contained *>(jboxview_find_containedview(b, o));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->offset.x, -4);
        EXPECT_EQ(inner->offset.y, 8);
    }
    // With the view switched off a new outer view gets no contained view.
    switchView(b, 0);
    t_object *third = view(0, 0);
    object_method(b, gensym("internalnewpatcherview"), third);
    EXPECT_EQ(jboxview_find_containedview(b, third), nullptr);
    // Freeing the box frees the contained views it still has.
    object_free(b);
    for (t_object *o : outers)
        object_free(o);
    object_free(third);
}

} // namespace
