/*
 * Sets and reads the patcher's attributes by name, and checks their metadata, the refusal of bad
 * values, and the effect of a change on views, boxes and cords. Metadata is read from the class as
 * text or numbers through small helpers, while the other tests make a patcher, change it and read
 * it back. Some state is shared by the whole process, such as the seams and one colour, so a test
 * that changes it puts it back before it ends. The quit test runs in a child process because it
 * tears down global tables. The last test feeds seeded random atoms to the attributes and carries
 * the outcome through a save and a reload.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/parametercolours.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/standins.h"
#include "../box/boxtest.h"

namespace {

using zovtest::BoxTest;
using zovtest::PatcherTest;

// The patcher goes in as the single object atom the view is built from. No caller frees the view:
// the tests free the patcher or leave that to the fixture.
t_object *newView(t_jpatcher *p)
{
    t_atom a = zov::objectAtom(p);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
}

t_class *patcherClass() { return class_findbyname(gensym("nobox"), gensym("jpatcher")); }

std::string attrAttrText(const char *attr, const char *key)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (class_attr_attr_getvalueof(patcherClass(), gensym(attr), gensym(key), &ac, &av) != ZOV_ERR_NONE)
        return "<none>";
    char *text = nullptr;
    long size = 0;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

// Answers 0 both for a stored 0 and for a key that is absent, so an expected 0 does not prove that
// the key exists.
long attrAttrLong(const char *attr, const char *key)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (class_attr_attr_getvalueof(patcherClass(), gensym(attr), gensym(key), &ac, &av) != ZOV_ERR_NONE || ac < 1)
        return 0;
    const long v = static_cast<long>(atom_getlong(av));
    sysmem_freeptr(av);
    return v;
}

std::vector<double> doubles(void *o, const char *attr)
{
    double v[4] = {0, 0, 0, 0};
    const long n = object_attr_getdouble_array(o, gensym(attr), 4, v);
    // The count is capped at the four slots of v, so a longer attribute cannot make the vector
    // read past them. A shorter one keeps its own length: gridsize gives two values.
    return std::vector<double>(v, v + (n > 4 ? 4 : n));
}

// Compares whole lines. A view's log keeps its earlier lines, so a caller interested in one change
// subtracts the count taken before it.
size_t countOf(const std::vector<std::string> &heard, const std::string &line)
{
    size_t n = 0;
    for (const std::string &h : heard)
        n += h == line;
    return n;
}

TEST_F(PatcherTest, InspectorAttributesCarryTheirAttributeAttributes)
{
    const struct {
        const char *attr, *category, *label, *style;
        long basic, selfsave, save, paint;
    } rows[] = {
        {"openinpresentation", "View", "\"Open in Presentation\"", "onoff", 1, 1, 0, 0},
        {"title", "Description", "Title", "<none>", 0, 1, 0, 0},
        {"openrect", "View", "\"Fixed Initial Window Location\"", "rect", 0, 1, 0, 0},
        {"locked_bgcolor", "Color", "\"Locked Background Color\"", "rgba", 1, 1, 0, 0},
        {"boxanimatetime", "Editing", "\"Box Animate Time\"", "<none>", 0, 1, 0, 0},
        // The style layer saves the font attributes with the style (-1: not checked here).
        {"fontname", "Font", "\"Default Font Name\"", "font", 1, 1, -1, 1},
        {"fontface", "Font", "\"Default Font Style\"", "enumindex", 1, 1, -1, 1},
        {"lefttoolbarpinned", "View", "\"Pin Left Toolbar on Open\"", "enumindex", 0, 1, 0, 0},
        {"tallnewobj", "Editing", "\"Tall Object Box\"", "onoff", 1, 1, 0, 0},
        {"subpatcher_template", "Editing", "\"Subpatcher Template\"", "enum", 0, 1, 0, 0},
        {"description", "Description", "Description", "text_onesymbol", 0, 0, 1, 0},
        {"globalpatchername", "Description", "\"Global Patcher Name\"", "<none>", 0, 1, 1, 0},
        {"isolateaudio", "Editing", "\"Isolate Start and Stop of Patcher Audio\"", "onoff", 0, 1, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.attr);
        EXPECT_EQ(attrAttrText(r.attr, "category"), r.category);
        EXPECT_EQ(attrAttrText(r.attr, "label"), r.label);
        EXPECT_EQ(attrAttrText(r.attr, "style"), r.style);
        EXPECT_EQ(attrAttrLong(r.attr, "basic"), r.basic);
        EXPECT_EQ(attrAttrLong(r.attr, "selfsave"), r.selfsave);
        if (r.save >= 0) {
            EXPECT_EQ(attrAttrLong(r.attr, "save"), r.save);
        }
        EXPECT_EQ(attrAttrLong(r.attr, "paint"), r.paint);
        EXPECT_EQ(attrAttrLong(r.attr, "invisible"), 0);
    }
    EXPECT_EQ(attrAttrText("locked_bgcolor", "defaultname"), "0.88 0.88 0.86 1.");
    EXPECT_EQ(attrAttrText("tallnewobj", "default"), "0");
    // Enumerations are stored as atom lists, so the expected text has one word or quoted phrase
    // per choice; the quotes in the next two show where a choice contains a space.
    EXPECT_EQ(attrAttrText("fontsize", "enumvals"), "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72");
    EXPECT_EQ(attrAttrText("fontface", "enumvals"), "regular bold italic \"bold italic\"");
    EXPECT_EQ(attrAttrText("toptoolbarpinned", "enumvals"), "\"last saved\" pin unpin");

    // Hidden ones, some labelled for inspectors that list hidden attributes.
    for (const char *hidden : {"box", "count", "fgcount", "numwindowviews", "fulltitle", "savefilepath", "project",
                               "boguscolor", "dirty", "zoomfactor", "toolbarid", "inletinset", "noedit"}) {
        SCOPED_TRACE(hidden);
        EXPECT_EQ(attrAttrLong(hidden, "invisible"), 1);
    }
    EXPECT_EQ(attrAttrText("boguscolor", "label"), "\"Bogus Object Color\"");
    EXPECT_EQ(attrAttrText("boguscolor", "defaultname"), "0.73 0.62 0.52 0.35");
    EXPECT_EQ(attrAttrText("default_plcolor", "default"), "0.8 0.8 0.8 0.9");
    EXPECT_EQ(attrAttrLong("inlettargetwidth", "paint"), 1);
    EXPECT_EQ(attrAttrText("newviewdisabled", "default"), "0");
}

TEST_F(PatcherTest, BoxAnimateTimeIsClippedByItsFilter)
{
    t_jpatcher *p = zovtest::newPatcher();
    // Each pair is the value set and the value read back: -5 rises to 0, 99999 falls to 10000, and
    // 300 lies inside the range and stays.
    for (const auto &[in, out] : std::vector<std::pair<long, long>>{{-5, 0}, {99999, 10000}, {300, 300}}) {
        t_atom a = zov::longAtom(in);
        object_attr_setvalueof(p, gensym("boxanimatetime"), 1, &a);
        EXPECT_EQ(object_attr_getlong(p, gensym("boxanimatetime")), out) << in;
    }
    object_free(p);
}

TEST_F(PatcherTest, TheClassRegistersItsParameterColours)
{
    const struct {
        const char *attr, *name;
    } rows[] = {{"locked_bgcolor", "surface_bg"},
                {"editing_bgcolor", "surface_bg"},
                {"default_plcolor", "control_fg"},
                {"locked_iocolor", "contrast_frame"},
                {"unlocked_iocolor", "contrast_frame"}};
    for (const auto &r : rows)
        EXPECT_EQ(class_parameter_get_default_color(patcherClass(), gensym(r.attr)), gensym(r.name)) << r.attr;
    // A colour attribute without a registered parameter answers null and does not fall back to
    // another colour.
    EXPECT_EQ(class_parameter_get_default_color(patcherClass(), gensym("default_sigplcolor")), nullptr);
}

TEST_F(PatcherTest, ViewStateFollowsTheFirstViewAndIsSetOnEveryView)
{
    t_jpatcher *p = zovtest::newPatcher();
    // No view: the patcher keeps the state.
    jpatcher_set_presentation(p, 1);
    EXPECT_EQ(jpatcher_get_presentation(p), 1);
    object_attr_setfloat(p, gensym("zoomfactor"), 1.5);
    EXPECT_EQ(object_attr_getfloat(p, gensym("zoomfactor")), 1.5);
    t_rect r{10, 20, 300, 200};
    jpatcher_set_rect(p, &r);
    // Without a view the rectangle lands in defrect, and the later checks rely on these four
    // numbers staying there.
    EXPECT_EQ(doubles(p, "defrect"), (std::vector<double>{10, 20, 300, 200}));

    // From here on the views hold the state. The patcher kept presentation at 1, but a new view
    // starts at 0, so the 0 read below can only come from the view.
    t_object *first = newView(p);
    t_object *second = newView(p);
    // Only the second view owns a window, which is what makes the two counts differ: two views,
    // one of them a window view.
    object_attr_setlong(second, gensym("viewownswindow"), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 2);
    EXPECT_EQ(object_attr_getlong(p, gensym("numwindowviews")), 1);
    EXPECT_EQ(jpatcher_get_presentation(p), 0) << "read from the first view";
    jpatcher_set_presentation(p, 1);
    EXPECT_EQ(object_attr_getlong(first, gensym("presentation")), 1);
    EXPECT_EQ(object_attr_getlong(second, gensym("presentation")), 1);

    // The patcher's own field still holds the 1.5 set before there were views; the new zoom of 2
    // reaches both views and leaves that field alone.
    object_attr_setfloat(p, gensym("zoomfactor"), 2.0);
    EXPECT_EQ(object_attr_getfloat(first, gensym("zoomfactor")), 2.0);
    EXPECT_EQ(object_attr_getfloat(second, gensym("zoomfactor")), 2.0);
    EXPECT_EQ(p->zoomfactor, 1.5) << "the stored zoom waits for the views to go";

    // Unlike zoom and presentation, a rectangle goes to the first view alone. The second keeps its
    // zeros and defrect keeps the rectangle stored earlier, so both show where the write did not
    // go.
    t_rect moved{5, 6, 70, 80};
    jpatcher_set_rect(p, &moved);
    EXPECT_EQ(doubles(first, "rect"), (std::vector<double>{5, 6, 70, 80}));
    EXPECT_EQ(doubles(second, "rect"), (std::vector<double>{0, 0, 0, 0})) << "only the first view";
    EXPECT_EQ(doubles(p, "defrect"), (std::vector<double>{10, 20, 300, 200}));
    t_rect read{};
    jpatcher_get_rect(p, &read);
    EXPECT_EQ(read.width, 70);
    object_free(p);
}

TEST_F(PatcherTest, NonFiniteGeometryIsRefusedAndKeepsTheValue)
{
    t_jpatcher *p = zovtest::newPatcher();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *attr;
        long count;
    } rows[] = {{"rect", 4}, {"defrect", 4}, {"openrect", 4}, {"gridsize", 2}, {"devicewidth", 1}, {"zoomfactor", 1}};
    for (double bad : {nan, inf, -inf}) {
        for (const auto &r : rows) {
            SCOPED_TRACE(r.attr);
            const std::vector<double> before = doubles(p, r.attr);
            // The atoms start out finite and the bad value replaces the last one the attribute
            // takes, for instance the second of gridsize. A check that looked at the first atom
            // alone would let it through.
            t_atom atoms[4] = {zov::floatAtom(1), zov::floatAtom(2), zov::floatAtom(3), zov::floatAtom(4)};
            atom_setfloat(atoms + r.count - 1, bad);
            EXPECT_EQ(object_attr_setvalueof(p, gensym(r.attr), r.count, atoms), ZOV_ERR_GENERIC);
            // NaN is not equal to itself, so this comparison also fails if a NaN was stored.
            EXPECT_EQ(doubles(p, r.attr), before);
        }
    }
    // Wrong counts: -1 and nothing changes.
    t_atom two[2] = {zov::floatAtom(1), zov::floatAtom(2)};
    EXPECT_EQ(object_attr_setvalueof(p, gensym("rect"), 2, two), ZOV_ERR_GENERIC);
    EXPECT_EQ(object_attr_setvalueof(p, gensym("gridsize"), 0, two), ZOV_ERR_GENERIC);
    // Still the rectangle the new patcher started with, after all the refused writes above,
    // including the one that offered two atoms where four are needed.
    EXPECT_EQ(doubles(p, "rect"), (std::vector<double>{0, 0, 640, 480}));
    object_free(p);
}

// The limit counts bytes, not characters. With 510 letters in front, the two-byte character fills
// bytes 511 and 512, so keeping 511 would leave half of it and the cut moves back to 510. With 509
// letters it fills bytes 510 and 511 and stays whole.
TEST_F(PatcherTest, TitleIsCutAt511BytesWithoutSplittingACharacter)
{
    t_jpatcher *p = zovtest::newPatcher();
    const struct {
        std::string text;
        size_t expected;
    } rows[] = {
        {std::string(510, 'a') + "\xC3\xA9" + "tail", 510},  // the two-byte é would cross 511
        {std::string(509, 'a') + "\xC3\xA9" + "tail", 511},  // it ends at 511
        {std::string(100000, 'b'), 511},
        {"short", 5},
    };
    for (const auto &r : rows) {
        jpatcher_set_title(p, gensym(r.text.c_str()));
        const std::string title = jpatcher_get_title(p)->s_name;
        EXPECT_EQ(title.size(), r.expected);
        // What remains must be an exact prefix, so nothing may be replaced or appended at the cut.
        EXPECT_EQ(title, r.text.substr(0, r.expected));
    }
    object_free(p);
}

TEST_F(PatcherTest, ToolbarIdHidesTheStatusBarOnlyForAToolbarWithoutOne)
{
    // The lambda below captures nothing, so it can reach this variable only because it is static.
    // Each row then changes the seam's answer without installing the seams again.
    static long flags = -1;
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.toolbarFlags = [](t_symbol *) { return flags; };
    zov::patcher::setPatcherSeams(seams);
    const struct {
        long flags;
        const char *id;
        long statusbar;
    } rows[] = {{-1, "missing", 2}, {1, "withstatus", 2}, {0, "plain", 0}, {-1, "", 0}};
    for (const auto &r : rows) {
        t_jpatcher *p = zovtest::newPatcher();
        // A first id is set so that the row's id is a real change. The status bar is written after
        // it, straight into the field, because this first set may touch the bar too, and it still
        // sees the flags of the row before.
        object_attr_setsym(p, gensym("toolbarid"), gensym("first"));
        p->statusbarvisible = 2;
        flags = r.flags;
        object_attr_setsym(p, gensym("toolbarid"), gensym(r.id));
        // With flags 0 for plain the stored 2 becomes 0. With flags 1 for withstatus, or -1 for
        // the id missing, the 2 stays.
        EXPECT_EQ(object_attr_getlong(p, gensym("statusbarvisible")), r.statusbar) << r.id;
        object_free(p);
    }
    // The seams hold for the whole process, so later tests would see the fake toolbar without
    // this. The checks above are EXPECTs, which do not leave the test on failure, so the reset is
    // still reached.
    zov::patcher::setPatcherSeams({});
}

TEST_F(PatcherTest, SubpatcherTemplateListsThePreferencesTemplates)
{
    EXPECT_EQ(attrAttrText("subpatcher_template", "enumvals"), "") << "no preferences: no templates";
    zov::patcher::PatcherSeams seams;
    // The list is allocated with sysmem_newptr and no pointer to it is kept here, so it passes to
    // whoever asked for the names.
    seams.templateNames = [](long *ac, t_atom **av) -> t_zov_err {
        *ac = 2;
        *av = reinterpret_cast<t_atom *>(sysmem_newptr(2 * sizeof(t_atom)));
        atom_setsym(*av, gensym("Basic"));
        atom_setsym(*av + 1, gensym("Grid"));
        return ZOV_ERR_NONE;
    };
    zov::patcher::setPatcherSeams(seams);
    // The same query gave no names a moment ago, so the list is built when it is asked for and not
    // fixed when the class is registered.
    EXPECT_EQ(attrAttrText("subpatcher_template", "enumvals"), "Basic Grid");
    zov::patcher::setPatcherSeams({});
}

TEST_F(PatcherTest, BogusColourIsSharedByEveryPatcher)
{
    t_jpatcher *a = zovtest::newPatcher();
    t_jpatcher *b = zovtest::newPatcher();
    // The colour belongs to no single patcher, so the old value is kept and set again at the end;
    // otherwise the red would carry over into later tests.
    t_jrgba before{};
    object_attr_getcolor(&a->ob, gensym("boguscolor"), &before);
    t_jrgba red{1, 0, 0, 1};
    object_attr_setcolor(&a->ob, gensym("boguscolor"), &red);
    t_jrgba seen{};
    // Read through b, though only a was written: that is the proof that both use one colour.
    object_attr_getcolor(&b->ob, gensym("boguscolor"), &seen);
    EXPECT_EQ(seen.red, 1);
    EXPECT_EQ(seen.green, 0);
    object_attr_setcolor(&a->ob, gensym("boguscolor"), &before);
    object_free(a);
    object_free(b);
}

/* A project that records what it is told and can be freed under its patcher. */
std::vector<std::string> g_projectHeard;
// The t_object comes first, so a pointer to the project is also a pointer to its object, as the
// casts here need.
struct Project {
    t_object ob;
};
// The class is built on the first call and kept in a static, so later calls do not register the
// name again.
t_class *projectClass()
{
    static t_class *c = [] {
        t_class *k = class_new("patchertest_project", nullptr, nullptr, sizeof(Project), nullptr, 0, 0);
        // The plus sign turns the lambda into a plain function pointer, the form in which a method
        // is handed to the class.
        class_addmethod(k, zov::asMethod(+[](Project *, t_object *patcher) {
                            g_projectHeard.push_back(std::string("parentpatcher_changed ") +
                                                     (jpatcher_is_patcher(patcher) ? "patcher" : "other"));
                        }),
                        "parentpatcher_changed", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
t_object *newProject()
{
    auto *x = static_cast<t_object *>(object_alloc(projectClass()));
    // Each project gets a fresh unique name, so several can be registered side by side in nobox.
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

TEST_F(PatcherTest, AFreedProjectIsForgottenByItsPatcher)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_object *project = newProject();
    EXPECT_EQ(object_attr_setobj(p, gensym("project"), project), ZOV_ERR_NONE);
    EXPECT_EQ(object_attr_getobj(p, gensym("project")), project);
    // The patcher still refers to the project at this point. The next read must give null and not
    // the address of the freed object.
    object_free(project);
    EXPECT_EQ(object_attr_getobj(p, gensym("project")), nullptr);
    // No atom detaches.
    t_object *other = newProject();
    object_attr_setobj(p, gensym("project"), other);
    // An empty list counts as a valid value here and clears the project, where the same empty list
    // is an error for gridsize. The project is let go but not freed, so the test frees it itself.
    EXPECT_EQ(object_attr_setvalueof(p, gensym("project"), 0, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(object_attr_getobj(p, gensym("project")), nullptr);
    object_free(other);
    object_free(p);
}

TEST_F(PatcherTest, ACollectiveNeedsAnObject)
{
    t_jpatcher *p = zovtest::newPatcher();
    // A null object and an atom of the wrong type are both refused, and the read at the end shows
    // that neither left anything behind. Here null is an error and not a way to detach.
    EXPECT_EQ(object_attr_setobj(p, gensym("collective"), nullptr), ZOV_ERR_GENERIC);
    t_atom s = zov::symbolAtom(gensym("coll"));
    EXPECT_EQ(object_attr_setvalueof(p, gensym("collective"), 1, &s), ZOV_ERR_GENERIC);
    EXPECT_EQ(jpatcher_get_collective(p), nullptr);
    object_free(p);
}

// The containing box and the controller are the patcher's own: code cannot replace them (the
// patcher frees its controller, so a replaced one would leak or free another's object).
TEST_F(PatcherTest, TheBoxAndTheControllerCannotBeSet)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_jpatcher *other = zovtest::newPatcher();
    // A new patcher already has a controller. Its address is kept so that each refused write can
    // be checked against it.
    t_object *controller = object_attr_getobj(p, gensym("controller"));
    ASSERT_NE(controller, nullptr);
    // Covers the shapes a caller might try: no atoms, a null object, a live object, a symbol, a
    // number, and a list of two.
    const std::vector<t_atom> values[] = {{},
                                          {zov::objectAtom(nullptr)},
                                          {zov::objectAtom(other)},
                                          {zov::symbolAtom(gensym("x"))},
                                          {zov::longAtom(7)},
                                          {zov::floatAtom(0.5), zov::longAtom(1)}};
    for (const char *name : {"box", "controller"})
        for (const std::vector<t_atom> &v : values) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(v.size()) + " atoms");
            EXPECT_EQ(object_attr_setvalueof(p, gensym(name), static_cast<long>(v.size()),
                                             const_cast<t_atom *>(v.data())),
                      ZOV_ERR_GENERIC);
            // Both attributes are read after each attempt, whichever was written, so a write to
            // one that changed the other would show as well.
            EXPECT_EQ(object_attr_getobj(p, gensym("box")), nullptr);
            EXPECT_EQ(object_attr_getobj(p, gensym("controller")), controller);
        }
    object_free(other);
    object_free(p);
}

TEST_F(PatcherTest, FullTitleAsksTheAssociatedObjectFirst)
{
    static t_class *assoc = [] {
        t_class *k = class_new("patchertest_assoc", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        // Answers through the out pointer, and ignores both its object and the patcher it is asked
        // about.
        class_addmethod(k, zov::asMethod(+[](t_object *, t_jpatcher *, t_symbol **out) { *out = gensym("Device A"); }),
                        "titleassoc", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    t_jpatcher *p = zovtest::newPatcher();
    EXPECT_EQ(object_attr_getsym(p, gensym("fulltitle")), gensym(""));
    jpatcher_set_title(p, gensym("Mixer"));
    EXPECT_EQ(object_attr_getsym(p, gensym("fulltitle")), gensym("Mixer"));
    auto *a = static_cast<t_object *>(object_alloc(assoc));
    // Written straight into the field, with no attribute call. The title is still Mixer at this
    // point, so reading Device A shows that the associated object wins over it.
    p->assoc = a;
    EXPECT_EQ(object_attr_getsym(p, gensym("fulltitle")), gensym("Device A"));
    // Cleared before the object is freed, so the patcher does not hold a dangling pointer when it
    // is freed in turn.
    p->assoc = nullptr;
    object_free(a);
    object_free(p);
}

// Adds nothing to BoxTest but a suite name of its own; the patcher and the helpers that make boxes
// come from there.
class PatcherBoxAttributes : public BoxTest {};

TEST_F(PatcherBoxAttributes, ForegroundAndBackgroundBoxesAreCountedApart)
{
    makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *back = makeAt(zovtest::kPlainBox, 50, 10);
    makeAt(zovtest::kPlainBox, 90, 10);
    // One of three boxes moves to the background, so the total stays 3 while the other two counts
    // become 2 and 1. The three differ, so a mixed-up count cannot pass.
    object_attr_setlong(back, gensym("background"), 1);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("count")), 3);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("fgcount")), 2);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("bgcount")), 1);
}

TEST_F(PatcherBoxAttributes, CordColoursUpdateEveryCord)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10, 40, 20, 1, 2);
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 100);
    jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0);
    // A second cord between the same two boxes, so each colour change has to report two lines and
    // an update that stops after the first cord fails.
    jpatcher_connectobj(patcher, &a->b_ob, 1, &b->b_ob, 0, 0, 0, 0);
    t_object *v = newView(patcher);
    for (const char *attr : {"default_plcolor", "default_sigplcolor", "default_matrixplcolor"}) {
        // The log grows over the three rounds, so the count is taken before each change and only
        // the difference is compared.
        const size_t before = countOf(zov::patcher::viewNotifications(v), "linenotify linechanged");
        t_jrgba c{0.1, 0.2, 0.3, 1};
        object_attr_setcolor(&patcher->ob, gensym(attr), &c);
        EXPECT_EQ(countOf(zov::patcher::viewNotifications(v), "linenotify linechanged") - before, 2u) << attr;
    }
}

TEST_F(PatcherBoxAttributes, TallObjectBoxesKeepTheirRectangleAndUpdateTheirCords)
{
    t_jbox *tall = make(R"({"zovclass": "newobj", "text": "nothing.here", "patching_rect": [10, 10, 80, 22]})");
    t_jbox *other = makeAt(zovtest::kPlainBox, 10, 100);
    ASSERT_NE(tall, nullptr);
    // The cord is made before the view, and there is just one, so a single changed line is
    // expected after the attribute is set.
    jpatcher_connectobj(patcher, &other->b_ob, 0, &tall->b_ob, 0, 0, 0, 0);
    t_object *v = newView(patcher);
    // A copy, not a reference: the box is compared with its own earlier size after the change.
    const t_rect before = tall->b_patching_rect;
    // Cleared first, so the 2 found below must come from setting the attribute and not from making
    // or connecting the box.
    tall->b_redrawkind = 0;
    object_attr_setlong(patcher, gensym("tallnewobj"), 1);
    EXPECT_EQ(tall->b_redrawkind, 2) << "the whole box redraws";
    EXPECT_EQ(tall->b_patching_rect.height, before.height);
    EXPECT_EQ(tall->b_patching_rect.width, before.width);
    EXPECT_EQ(countOf(zov::patcher::viewNotifications(v), "linenotify linechanged"), 1u);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("tallnewobj")), 1);
}

TEST(PatcherQuit, TheQuitTaskEmptiesTheGlobalNamesAndNamedPatchersStillFree)
{
    // In this style the child process starts the test program afresh and runs just this test,
    // instead of going on from a fork of the parent with whatever threads and state it had.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The exit code names the step that failed: 2 if the names table is missing or empty after a
    // patcher took a global name, 3 if the table is still registered after the quit task, 4 if a
    // patcher made later can still take a name. Code 0 is reached only after both patchers were
    // freed with the table gone. The child starts the layers itself, as a plain TEST has no
    // fixture to do it.
    EXPECT_EXIT(
        {
            zovtest::startPatcherLayers();
            t_jpatcher *named = zovtest::newPatcher();
            object_attr_setsym(named, gensym("globalpatchername"), gensym("quitter"));
            t_object *table = static_cast<t_object *>(object_findregistered(gensym("nobox"), gensym("__pattr_marker_tab")));
            if (!table || hashtab_getsize(reinterpret_cast<t_hashtab *>(table)) < 1)
                std::exit(2);
            jpatcher_quittask();
            if (object_findregistered(gensym("nobox"), gensym("__pattr_marker_tab")))
                std::exit(3);
            t_jpatcher *late = zovtest::newPatcher();
            if (object_attr_setsym(late, gensym("globalpatchername"), gensym("late")) != ZOV_ERR_GENERIC)
                std::exit(4);
            object_free(named);
            object_free(late);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

/* Random atom lists on every attribute, then a save, a reload of what was saved, and frees. */
TEST_F(PatcherTest, RandomAtomsOnEveryAttributeSaveReloadAndFree)
{
    // The seed is fixed, so the generator gives the same numbers in each run and a failure can be
    // repeated.
    std::mt19937 rng(6802);
    const std::string big(100000, 'q');
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 0, -1, 0.5, 1e9};
    long count = 0;
    t_symbol **names = nullptr;
    // The keys come from the class's own table, so an attribute added later is covered without a
    // change here. The array is copied into a vector and freed at once.
    ASSERT_EQ(hashtab_getkeys(patcherClass()->c_attributes, &count, &names), ZOV_ERR_NONE);
    std::vector<t_symbol *> attrs(names, names + count);
    sysmem_freeptr(names);
    for (int round = 0; round < 3; ++round) {
        // A fresh patcher for each round, but within a round the values pile up, so attributes are
        // also set on a patcher that earlier ones have already altered.
        t_jpatcher *p = zovtest::newPatcher();
        for (t_symbol *attr : attrs) {
            // Attributes that take objects are given symbols and numbers only: an object atom
            // would have to be a live object of the right kind.
            std::uniform_int_distribution<int> n(0, 6), kind(0, 3), pick(0, 6);
            // Lists run from empty to six atoms, so they are at times too short and at times too
            // long for a rectangle of four. The range of pick must match the seven entries of
            // specials.
            std::vector<t_atom> atoms(static_cast<size_t>(n(rng)));
            for (t_atom &a : atoms) {
                switch (kind(rng)) {
                case 0: a = zov::floatAtom(specials[pick(rng)]); break;
                // The generator gives 0 to 4294967295; taking off 2147483648 spreads that over the
                // signed 32-bit range, so about half of the numbers are negative.
                case 1: a = zov::longAtom(static_cast<t_atom_long>(rng()) - (1LL << 31)); break;
                case 2: a = zov::symbolAtom(gensym(big.c_str())); break;
                default: a = zov::symbolAtom(gensym("x"));
                }
            }
            // The result is ignored on purpose of the check: a refusal is as good as a success
            // here, as long as the patcher can still be saved and freed.
            object_attr_setvalueof(p, attr, static_cast<long>(atoms.size()), atoms.data());
        }
        const std::string saved = zovtest::savedText(p);
        object_free(p);
        // The text is reloaded after the first patcher is gone. A reload that gives null is
        // accepted and leaves nothing to free.
        if (t_jpatcher *again = zovtest::patcherFromJson(saved))
            object_free(again);
    }
    // Work still queued from the rounds runs now, when all their patchers are freed, so a queued
    // call that still used one would have its chance to show.
    zovtest::runQueues();
}

} // namespace
