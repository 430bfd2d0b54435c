/*
 * Checks colour-table conversion, patcher creation through the old numeric call, parent and hub
 * lookups, accessor answers for wrong arguments, and walks over the patchers that windows list.
 * Parenthood comes from the symbol "#P": a patcher made while it points to another becomes that
 * one's child, so a changed binding has to be put back. The walk tests gather results in one
 * global list, which must be cleared between runs.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "box/boxcolors.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherrecord.h"
#include "../box/boxtest.h"

namespace {

using zovtest::BoxTest;
using zovtest::PatcherTest;

/* Binds "#P" for one scope, as a patcher under construction does for what it makes. */
t_jpatcher *childOf(t_jpatcher *parent)
{
    // The binding is a named local so that it lasts until the patcher has been made; a temporary
    // would end at its own semicolon, leaving no parent bound.
    zov::patcher::ScopedBinding bind(gensym("#P"), parent);
    return zovtest::newPatcher();
}

TEST(BoxColours, PaletteAndBoxColourTablesConvert)
{
    t_jrgba c{};
    set_jrgba_from_palette_index(2, &c);
    EXPECT_DOUBLE_EQ(c.red, 0xCE00 / 65535.0);
    EXPECT_DOUBLE_EQ(c.green, 0x9C00 / 65535.0);
    EXPECT_DOUBLE_EQ(c.blue, 0x6300 / 65535.0);
    EXPECT_EQ(c.alpha, 1.0);
    t_jrgba untouched{0.5, 0.5, 0.5, 0.5};
    set_jrgba_from_palette_index(16, &untouched);
    set_jrgba_from_palette_index(-1, &untouched);
    EXPECT_EQ(untouched.red, 0.5) << "indexes outside 0-15 are refused";

    // Reverse lookup, with -1 for a colour the table does not hold. The second row has alpha 0 and
    // still gives index 0; NaN and negative channels must not land on some nearby entry.
    const struct {
        t_jrgba colour;
        long index;
    } rows[] = {
        {{0x28F5 / 65535.0, 0xCCCC / 65535.0, 0x8CCC / 65535.0, 1}, 6},
        {{0xAAAA / 65535.0, 0xAAAA / 65535.0, 0xAAAA / 65535.0, 0}, 0},
        {{0xFFFF / 65535.0, 0x8A3C / 65535.0, 0xD709 / 65535.0, 1}, 15},
        {{1, 1, 1, 1}, -1},
        {{2, 1e300, 5, 1}, -1},  // clamped to white, which the table does not hold
        {{std::nan(""), std::nan(""), std::nan(""), 1}, -1},
        {{-1, -1, -1, 1}, -1},
    };
    for (auto r : rows)
        EXPECT_EQ(get_boxcolor_index_from_jrgba(&r.colour), r.index) << r.colour.red;
    EXPECT_EQ(get_boxcolor_index_from_jrgba(nullptr), -1);

    t_rgb16 out{1, 2, 3};
    palette_getcolor(nullptr, 99, &out);
    EXPECT_EQ(out.red, 1);
    palette_getcolor(nullptr, 1, &out);
    EXPECT_EQ(out.red, 0);
    EXPECT_EQ(boxcolor_rgb2index(nullptr), -1);

    set_jrgba_from_boxcolor_index(0, &c);
    EXPECT_EQ(c.red, 1.0) << "index 0 gives white";
    // Green is 156 / 255 here, about 0.6118, while palette index 2 above gave 0x9C00 / 65535,
    // about 0.6094. The two tables scale differently, so their results are not interchangeable.
    set_jrgba_from_boxcolor_index(2, &c);
    EXPECT_DOUBLE_EQ(c.green, 156 / 255.0);
}

TEST_F(PatcherTest, VpatcherMakesAnOldFormatPatcherOrHandsOverTheWaitingOne)
{
    t_symbol *poundP = gensym("#P");
    // The numeric form leaves "#P" pointing at the new patcher. The old binding is saved here and
    // put back before such a patcher is freed, or the symbol would point at freed memory.
    void *const before = poundP->s_thing;
    {
        auto *p = static_cast<t_jpatcher *>(vpatcher_new(10, 59, 610, 459));
        ASSERT_NE(p, nullptr);
        t_rect r{};
        // The arguments are left, top, right and bottom, kept as origin and size: 610 - 10 gives
        // width 600 and 459 - 59 gives height 400.
        jpatcher_get_defrect(p, &r);
        EXPECT_EQ(r.x, 10);
        EXPECT_EQ(r.y, 59);
        EXPECT_EQ(r.width, 600);
        EXPECT_EQ(r.height, 400);
        EXPECT_EQ(jpatcher_get_locked(p), 1);
        EXPECT_EQ(poundP->s_thing, p) << "the numeric form stays bound until \"pop\"";
        poundP->s_thing = before;
        object_free(p);
    }
    {
        // Beyond the loader's limit: the default.
        auto *p = static_cast<t_jpatcher *>(vpatcher_new(-2000000000L, 0, 2000000000L, 100));
        ASSERT_NE(p, nullptr);
        // The fallback works per axis: the horizontal pair becomes x 0 and width 640, while the
        // vertical pair 0 and 100 is accepted as height 100.
        EXPECT_EQ(p->defrect.x, 0);
        EXPECT_EQ(p->defrect.width, 640);
        EXPECT_EQ(p->defrect.height, 100);
        poundP->s_thing = before;
        object_free(p);
    }
    {
        t_jpatcher *waiting = zovtest::newPatcher();
        gensym("#PO")->s_thing = waiting;
        // The waiting patcher itself comes back and "#PO" is emptied, so one patcher cannot be
        // handed over twice.
        EXPECT_EQ(vpatcher_new(0, 0, 10, 10), waiting);
        EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
        object_free(waiting);
    }
    {
        t_binbuf *b = binbuf_new();
        const std::string text = "#N vpatcher 10 59 610 459;";
        char *chars = const_cast<char *>(text.data());
        binbuf_text(b, &chars, static_cast<long>(text.size()));
        auto *p = static_cast<t_jpatcher *>(binbuf_loadeval(b, 0, nullptr, nullptr));
        object_free(b);
        ASSERT_TRUE(jpatcher_is_patcher(p));
        EXPECT_EQ(p->defrect.width, 600);
        EXPECT_EQ(p->defrect.height, 400);
        poundP->s_thing = before;
        object_free(p);
    }
    poundP->s_thing = before;
}

// The chain is top, mid, inner, leaf, other, each the parent of the next. Device A is stored in
// mid and inner, device B in other. From leaf the answer is mid, the outermost patcher with device
// A, because top above it has no device.
TEST_F(PatcherTest, TheHubHolderIsTheOutermostPatcherOfTheSameDevice)
{
    t_object *deviceA = reinterpret_cast<t_object *>(zovtest::newPatcher()); // any object stands for a device
    t_object *deviceB = reinterpret_cast<t_object *>(zovtest::newPatcher());
    t_jpatcher *top = zovtest::newPatcher();
    t_jpatcher *mid = childOf(top);
    t_jpatcher *inner = childOf(mid);
    t_jpatcher *leaf = childOf(inner);
    t_jpatcher *other = childOf(leaf);
    object_obex_storeflags(mid, gensym("##plugdevice##"), deviceA, OBJ_FLAG_REF);
    object_obex_storeflags(inner, gensym("##plugdevice##"), deviceA, OBJ_FLAG_REF);
    object_obex_storeflags(other, gensym("##plugdevice##"), deviceB, OBJ_FLAG_REF);
    EXPECT_EQ(jpatcher_get_hubholder(leaf), &mid->ob);
    EXPECT_EQ(jpatcher_get_hubholder(inner), &mid->ob);
    EXPECT_EQ(jpatcher_get_hubholder(other), &other->ob) << "a different device holds its own hub";
    EXPECT_EQ(jpatcher_get_hubholder(top), &top->ob) << "no device: the top-level patcher";
    t_jpatcher *plain = zovtest::newPatcher();
    t_jpatcher *plainChild = childOf(plain);
    EXPECT_EQ(jpatcher_get_hubholder(plainChild), &plain->ob);
    // Children go before their parents, and the devices go last because the patchers' stores hold
    // references to them.
    for (t_jpatcher *p : {other, leaf, inner, mid, top, plainChild, plain})
        object_free(p);
    object_free(deviceA);
    object_free(deviceB);
}

TEST_F(PatcherTest, AccessorsAnswerNothingForNullOrAnotherObject)
{
    t_object *notPatcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("dictionary"), 0, nullptr));
    for (void *o : {static_cast<void *>(nullptr), static_cast<void *>(notPatcher)}) {
        EXPECT_EQ(jpatcher_get_box(o), nullptr);
        EXPECT_EQ(jpatcher_get_box_loadsafe(o), nullptr);
        EXPECT_EQ(jpatcher_get_count(o), 0);
        EXPECT_EQ(jpatcher_getparentpatcher(o), nullptr);
        EXPECT_EQ(jpatcher_get_toppatcher(o), nullptr);
        EXPECT_EQ(jpatcher_get_hubholder(o), nullptr);
        EXPECT_EQ(jpatcher_get_zovclass(o), nullptr);
        EXPECT_EQ(jpatcher_get_default_fontname(o), nullptr);
        // Unlike its neighbours, this one answers 1 for a non-patcher, so a caller cannot take 1
        // as proof that it holds a patcher.
        EXPECT_EQ(jpatcher_is_box_namespace(o), 1);
        EXPECT_EQ(ispatcher(static_cast<t_object *>(o)), 0);
        EXPECT_EQ(newex_knows(static_cast<t_object *>(o), gensym("bang")), 0);
    }
    object_free(notPatcher);

    t_jpatcher *p = zovtest::newPatcher();
    EXPECT_NE(ispatcher(&p->ob), 0);
    EXPECT_EQ(isnewex(&p->ob), 0);
    EXPECT_EQ(isbpatcher(&p->ob), 0);
    EXPECT_EQ(jpatcher_get_zovclass(p), gensym("jpatcher"));
    EXPECT_EQ(jpatcher_get_parentclass(p), gensym(""));
    EXPECT_EQ(jpatcher_get_imprint(p), 0);
    t_jpatcher *child = childOf(p);
    EXPECT_EQ(jpatcher_get_parentclass(child), gensym("jpatcher"));
    // An object box keeps itself in its subpatcher's store until the patcher knows its box.
    t_object *box = reinterpret_cast<t_object *>(zovtest::newPatcher());
    object_obex_storeflags(child, gensym("###box###"), box, OBJ_FLAG_REF);
    // The plain accessor knows only a box that the patcher has been told of; the load-safe one
    // also finds the "###box###" entry in the store.
    EXPECT_EQ(jpatcher_get_box(child), nullptr);
    EXPECT_EQ(jpatcher_get_box_loadsafe(child), box);
    object_free(child);
    object_free(box);
    object_free(p);
}

TEST_F(PatcherTest, SendContextCountsAndTheSystemFontIsQuoted)
{
    const long first = jpatcher_inc_zovsendcontext();
    EXPECT_EQ(jpatcher_inc_zovsendcontext(), first + 1);
    EXPECT_EQ(systemfontsym(), gensym("Lato Regular"));
    EXPECT_EQ(std::string(systemfontname()), "\"Lato Regular\"");
}

/* A window that lists its patchers as subpatchers. */
struct Window {
    t_object ob;
    // Points to a vector owned by the test. The class has no constructor or free function, so a
    // vector held by value would never be built.
    std::vector<t_jpatcher *> *patchers;
};
t_class *windowClass()
{
    static t_class *c = [] {
        t_class *k = class_new("patchertest_window", nullptr, nullptr, sizeof(Window), nullptr, 0, 0);
        // An index outside the vector gives null, which is how a window says that it has no more
        // subpatchers.
        class_addmethod(k, zov::asMethod(+[](Window *w, long index, void *) -> void * {
                            return index >= 0 && index < static_cast<long>(w->patchers->size()) ? (*w->patchers)[index]
                                                                                                : nullptr;
                        }),
                        "subpatcher", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<t_jpatcher *> g_visited;
// Returns 1 once the list holds stopAfter entries, a plain number carried in the pointer. With 100
// a walk over two patchers runs to its end; with 1 it stops at the first. Entries left from an
// earlier run would count too.
long visit(t_jpatcher *p, void *stopAfter)
{
    g_visited.push_back(p);
    return static_cast<long>(g_visited.size()) >= reinterpret_cast<long>(stopAfter) ? 1 : 0;
}

// Handed over as an untyped pointer, so the order and types of the fields must match what
// patcher_doeachdo reads.
struct EachDoRecord {
    method fn;
    void *arg;
    t_hashtab *visited;
};

TEST_F(PatcherTest, EachDoVisitsEveryPatcherOfTheWindowsOnceAndStopsWhenAsked)
{
    t_jpatcher *a = zovtest::newPatcher();
    t_jpatcher *b = zovtest::newPatcher();
    std::vector<t_jpatcher *> first{a}, second{a, b};
    auto *w1 = static_cast<Window *>(object_alloc(windowClass()));
    auto *w2 = static_cast<Window *>(object_alloc(windowClass()));
    w1->patchers = &first;
    w2->patchers = &second;

    g_visited.clear();
    EachDoRecord all{zov::asMethod(&visit), reinterpret_cast<void *>(100), hashtab_new(0)};
    // Both calls share one visited table. The first window yields a; the second lists a and b, but
    // a is already in the table, so just b is added.
    EXPECT_EQ(patcher_doeachdo(&w1->ob, &all), 0);
    EXPECT_EQ(patcher_doeachdo(&w2->ob, &all), 0);
    EXPECT_EQ(g_visited, (std::vector<t_jpatcher *>{a, b})) << "each patcher once";
    hashtab_chuck(all.visited);

    g_visited.clear();
    EachDoRecord one{zov::asMethod(&visit), reinterpret_cast<void *>(1), hashtab_new(0)};
    EXPECT_NE(patcher_doeachdo(&w2->ob, &one), 0);
    EXPECT_EQ(g_visited, (std::vector<t_jpatcher *>{a})) << "a non-zero answer ends the walk";
    hashtab_chuck(one.visited);

    // With no window shown, every live top-level patcher is visited, in the order made (other
    // tests of this program may have left top-level patchers of their own before these two).
    g_visited.clear();
    patcher_eachdo(zov::asMethod(&visit), reinterpret_cast<void *>(100));
    std::vector<t_jpatcher *> ours;
    for (t_jpatcher *p : g_visited)
        if (p == a || p == b)
            ours.push_back(p);
    EXPECT_EQ(ours, (std::vector<t_jpatcher *>{a, b}));
    g_visited.clear();
    patcher_eachdo(zov::asMethod(&visit), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_visited.size(), 1u) << "a non-zero answer ends the walk";

    // The window class has no free function, so the listed patchers outlive their windows and are
    // freed separately.
    object_free(w1);
    object_free(w2);
    object_free(a);
    object_free(b);
}

class PatcherBoxAccessors : public BoxTest {};

TEST_F(PatcherBoxAccessors, DragTargetIsTheBoxsObjectUnlessItAnswers)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 10);
    // A plain box falls back to its own object, and a null box gives null.
    EXPECT_EQ(jbox_get_dragtarget(b, 0), jbox_getobject(b));
    EXPECT_EQ(jbox_get_dragtarget(nullptr, 0), nullptr);
    EXPECT_EQ(isnewex(&b->b_ob), 0);
}

} // namespace
