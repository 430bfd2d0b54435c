/*
 * Exercises styles from loading to lookup: reading and writing their dictionary form, comparing
 * them, merging them into a patcher, and reading attribute values through them. The tests make
 * patchers and things with the fixture's helpers, change a value, then compare what an attribute
 * reads with its inherited flag, which tells whether the value is the object's own. Styles come in
 * by two routes, merged into one patcher or handed over as library styles, and both are found by
 * name. The class used to watch style attributes being added is registered once and kept in a
 * global, so it outlasts its test.
 */
#include <cmath>
#include <cstddef>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "box/style.h"
#include "box/stylepatcher.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "style_fixture.h"
#include "testatoms.h"

using namespace zovtest;

namespace {

// Reads a key of a style, for the object class "newobj", as plain numbers. With offered at 0 the
// call gets a null argv and allocates the atoms itself; otherwise it is given that many atoms of
// the stack buffer, so offered must not exceed 4.
std::vector<double> styleValue(t_style *s, const char *key, long offered = 0)
{
    t_atom buffer[4];
    t_atom *argv = offered ? buffer : nullptr;
    long argc = offered;
    std::vector<double> out;
    // A failed read returns an empty vector, the same result as a successful read of no atoms.
    if (style_getvalueof(s, gensym(key), gensym(key), gensym("newobj"), &argc, &argv, nullptr) != ZOV_ERR_NONE)
        return out;
    // An object atom has no number to compare, so it is shown as -1, a value that no expected
    // colour or size here uses.
    for (long i = 0; i < argc; ++i)
        out.push_back(atom_gettype(argv + i) == ATOM_OBJECT ? -1.0 : atom_getfloat(argv + i));
    // Atoms that the call allocated are freed here; the offered buffer is on the stack and must
    // not be.
    if (!offered)
        sysmem_freeptr(argv);
    return out;
}

// Makes a style from JSON text. The dictionary is freed before the style is returned, so the style
// has to stand without it. The caller then frees the style or hands it to addLibraryStyle.
t_style *styleFromJson(const std::string &json)
{
    t_dictionary *d = fromJson(json);
    t_style *s = style_fromdictionary(d);
    object_free(d);
    return s;
}

std::vector<double> rgba(double r, double g, double b, double a) { return {r, g, b, a}; }

// Has room for both colours from the start, because class_new fixes the object size once, while
// "bordercolor" becomes an attribute of the class only in the middle of the test.
struct GrowingThing {
    t_object ob;
    double color[4];
    double bordercolor[4];
};

// Null until the test first runs; the test checks it so that the class is not made and registered
// twice in one process.
t_class *g_growing = nullptr;

void *growingNew(t_symbol *, long, t_atom *) { return object_alloc(g_growing); }

/* Each attribute name of the object with its inherited flag: as the table holds it, and as
   the rule for a new table reads it from the object itself (a style attribute starts
   inherited). */
using Flags = std::vector<std::pair<std::string, long>>;

// Pairs each attribute name with the answer of the given function, in the order in which
// object_attr_getnames lists them. Two results for one object can therefore be compared whole, and
// a difference in any attribute shows up. The names are copied into strings before the array is
// freed.
Flags flagsBy(t_object *o, long (*flag)(t_object *, t_symbol *))
{
    long count = 0;
    t_symbol **names = nullptr;
    Flags out;
    object_attr_getnames(o, &count, &names);
    for (long i = 0; i < count; ++i)
        out.emplace_back(names[i]->s_name, flag(o, names[i]));
    sysmem_freeptr(names);
    return out;
}

Flags heldFlags(t_object *o) { return flagsBy(o, &object_attr_getinherited); }

Flags flagsByTheRule(t_object *o) { return flagsBy(o, &object_attr_isstyleattr); }

} // namespace

/* A new object's table comes from its class's list of style attributes, kept per class: the
   list must follow the class when it gains a style attribute after objects exist, while
   those objects keep the table they were made with, and an object's own value stays its own. */
TEST_F(StyleTest, NewThingsInheritTheStyleAttributesTheirClassHasNow)
{
    if (!g_growing) {
        g_growing = class_new("styletest_growing", zov::asMethod(&growingNew), nullptr, sizeof(GrowingThing), nullptr,
                              ATOM_VARLIST, 0);
        class_addattr(g_growing, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                       offsetof(GrowingThing, color)));
        class_attr_setstyle(g_growing, "color");
        class_register(gensym("nobox"), g_growing);
    }
    t_object *p = newPatcher();
    t_object *before = newThing(p, "styletest_growing");
    // Nothing has been set on this object yet, so its table has to match the rule exactly:
    // inherited for style attributes, not inherited for the others.
    EXPECT_EQ(heldFlags(before), flagsByTheRule(before));
    EXPECT_EQ(object_attr_getinherited(before, gensym("color")), 1);

    // Green differs from the inherited colour, so the flag of "color" drops from 1 to 0 on this
    // object. The second thing is made after that, to show that the change did not reach the list
    // its class hands to new objects.
    setColor(before, "color", 0, 1, 0, 1);
    t_object *second = newThing(p, "styletest_growing");
    EXPECT_EQ(object_attr_getinherited(before, gensym("color")), 0) << "its own value stays its own";
    EXPECT_EQ(heldFlags(second), flagsByTheRule(second)) << "another object's value is not the class's";

    // Adding the attribute and marking it as a style attribute are separate steps, with an object
    // made between them: a plain attribute must not start inherited just because the class has
    // changed.
    class_addattr(g_growing, attr_offset_array_new("bordercolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                   offsetof(GrowingThing, bordercolor)));
    t_object *plainAdded = newThing(p, "styletest_growing");
    EXPECT_EQ(heldFlags(plainAdded), flagsByTheRule(plainAdded));
    EXPECT_EQ(object_attr_getinherited(plainAdded, gensym("bordercolor")), 0) << "not yet a style attribute";

    // From here on a new object starts with "bordercolor" inherited. The objects before and second
    // were made when the class had no such attribute, and both still answer 0.
    class_attr_setstyle(g_growing, "bordercolor");
    t_object *after = newThing(p, "styletest_growing");
    EXPECT_EQ(heldFlags(after), flagsByTheRule(after));
    EXPECT_EQ(object_attr_getinherited(after, gensym("bordercolor")), 1);
    EXPECT_EQ(object_attr_getinherited(before, gensym("bordercolor")), 0)
        << "an object made before keeps the table it was made with";
    EXPECT_EQ(object_attr_getinherited(second, gensym("bordercolor")), 0);
}

// Compares the defaults exactly, without tolerance. A colour written as 205 / 255.0 must be stored
// as that very double, not as a rounded decimal such as 0.804.
TEST_F(StyleTest, GlobalStyleHoldsTheBuiltInDefaults)
{
    t_style *global = style_getglobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->name, gensym("global"));
    struct Case {
        const char *key;
        std::vector<double> expected;
    };
    // An empty vector stands for a key that yields no numbers, as "gradientcolor" and
    // "stripecolor" do in the global style.
    const Case cases[] = {
        {"color", rgba(205 / 255.0, 229 / 255.0, 232 / 255.0, 1)},
        {"bgcolor", rgba(74 / 255.0, 79 / 255.0, 77 / 255.0, 1)},
        {"elementcolor", rgba(96 / 255.0, 98 / 255.0, 102 / 255.0, 1)},
        {"patchlinecolor", rgba(0.65, 0.65, 0.65, 0.9)},
        {"clearcolor", rgba(1, 1, 1, 0)},
        {"fontsize", {12}},
        {"centerjust", {1}},
        {"textjustification", {0}},
        {"gradientcolor", {}},
        {"stripecolor", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(styleValue(global, c.key), c.expected) << c.key;
    // The form of a fill depends on what the caller offers. Room for four atoms gives the four
    // colour components, the same as "bgcolor" above; a null argv gives one object atom, which
    // styleValue turns into -1.
    EXPECT_EQ(styleValue(global, "bgfillcolor", 4), rgba(74 / 255.0, 79 / 255.0, 77 / 255.0, 1))
        << "a fill offers its plain colour to four atoms";
    EXPECT_EQ(styleValue(global, "bgfillcolor"), std::vector<double>{-1}) << "else the fill dictionary itself";
}

TEST_F(StyleTest, DictionaryFormRoundTrips)
{
    // Holds one section for every object class and one for "newobj", plus the three plain entries.
    // The expected dictionary further down lists "parentstyle" before "name", the reverse of this
    // text.
    const std::string json = R"({"default":{"fontsize":14.0,"color":[0.1,0.2,0.3,1.0]},)"
                             R"("newobj":{"fontsize":10.0},"name":"warm","parentstyle":"base","multi":1})";
    t_style *s = styleFromJson(json);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, gensym("warm"));
    EXPECT_EQ(s->parent, gensym("base"));
    EXPECT_EQ(s->multi, 1);
    // The flags of a style tell which keys it holds itself: "fontsize" is in the text and reads 0,
    // "bgcolor" is not and reads 1.
    EXPECT_EQ(object_attr_getinherited(&s->ob, gensym("fontsize")), 0);
    EXPECT_EQ(object_attr_getinherited(&s->ob, gensym("bgcolor")), 1);

    t_dictionary *out = dictionary_new();
    style_appendtodictionary(s, out);
    t_dictionary *expected = fromJson(R"({"default":{"fontsize":14.0,"color":[0.1,0.2,0.3,1.0]},)"
                                      R"("newobj":{"fontsize":10.0},"parentstyle":"base","name":"warm","multi":1})");
    // Both sides pass through toJson, so the way numbers are spelled in the literal, such as 14.0,
    // does not matter.
    EXPECT_EQ(toJson(out), toJson(expected));
    object_free(expected);
    object_free(out);
    object_free(s);

    // The entry "other" is a number where a section would be a dictionary, and the style is made
    // all the same. The missing parent reads as the empty symbol, not as null.
    t_style *bare = styleFromJson(R"({"default":{"fontsize":9}, "other": 5})");
    ASSERT_NE(bare, nullptr);
    EXPECT_NE(std::string(bare->name->s_name), "") << "a style without a name gets a fresh one";
    EXPECT_EQ(bare->parent, gensym(""));
    object_free(bare);
}

// Components count as equal when they round to the same step of 255. In the first case 0.4 gives
// 102 and 0.3985 gives 101.6, also 102; 0.6 gives 153 and 0.6019 gives 153.48, also 153. In the
// second case 0.6021 gives 153.54, which rounds to 154 and makes the styles differ.
TEST_F(StyleTest, EqualityRoundsColoursToEightBits)
{
    struct Case {
        const char *a;
        const char *b;
        long equal;
    };
    // Beyond colours, the cases fix what else counts. A changed value, an extra key or a different
    // "multi" makes styles unequal; the style's name, the section a key stands in, and the type of
    // a fill with the same colour do not.
    const Case cases[] = {
        {R"({"default":{"color":[0.2,0.4,0.6,1.0]}})", R"({"default":{"color":[0.2015,0.3985,0.6019,0.999]}})", 1},
        {R"({"default":{"color":[0.2,0.4,0.6,1.0]}})", R"({"default":{"color":[0.2,0.4,0.6021,1.0]}})", 0},
        {R"({"default":{"fontsize":12}})", R"({"newobj":{"fontsize":12}})", 1},
        {R"({"default":{"fontsize":12}})", R"({"default":{"fontsize":13}})", 0},
        {R"({"default":{"fontsize":12}})", R"({"default":{"fontsize":12, "fontface":1}})", 0},
        {R"({"default":{"fontsize":12}})", R"({"default":{"fontsize":12}, "multi":1})", 0},
        {R"({"default":{"bgfillcolor":{"type":"gradient","color":[0,0,0,1]}}})",
         R"({"default":{"bgfillcolor":{"type":"color","color":[0,0,0,1]}}})", 1},
        {R"({})", R"({"name":"x"})", 1},
    };
    for (const Case &c : cases) {
        t_style *a = styleFromJson(c.a);
        t_style *b = styleFromJson(c.b);
        EXPECT_EQ(style_equal(a, b), c.equal) << c.a << " vs " << c.b;
        object_free(a);
        object_free(b);
    }
}

TEST_F(StyleTest, MergingAClashingStyleRenamesIt)
{
    t_object *p = newPatcher();
    // One flag runs through all three merges, so it is checked before the last one; that ties the
    // later 1 to the style with fontsize 20.
    char clashed = 0;
    t_dictionary *first = fromJson(R"({"name":"shared","default":{"fontsize":11}})");
    t_dictionary *same = fromJson(R"({"name":"shared","default":{"fontsize":11}})");
    t_dictionary *other = fromJson(R"({"name":"shared","default":{"fontsize":20}})");
    style_mergetopatcher(p, first, &clashed);
    style_mergetopatcher(p, same, &clashed);
    EXPECT_EQ(clashed, 0) << "an equal style adds nothing";
    style_mergetopatcher(p, other, &clashed);
    EXPECT_EQ(clashed, 1);
    long count = 0;
    t_symbol **names = nullptr;
    style_getnames(p, &count, &names);
    // This has to stop the test on failure, since names[1] is read right after it.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names[0], gensym("shared"));
    EXPECT_EQ(names[1], gensym("shared-1"));
    sysmem_freeptr(names);

    // The symbol goes in holding the old name and is replaced only if a rename is on record.
    // Setting it again before the second lookup makes an unchanged "shared" mean that no rename
    // was found.
    t_symbol *renamed = gensym("shared");
    style_lookuprename(p, gensym("shared"), &renamed);
    EXPECT_EQ(renamed, gensym("shared-1"));
    // Clearing forgets the mapping from "shared" to "shared-1" but keeps the renamed style, which
    // is why the next free name is "shared-2".
    style_clearrename(p);
    renamed = gensym("shared");
    style_lookuprename(p, gensym("shared"), &renamed);
    EXPECT_EQ(renamed, gensym("shared"));
    EXPECT_EQ(style_uniquename(p, gensym("shared")), gensym("shared-2"));
    EXPECT_EQ(style_lookup(nullptr, gensym("shared-1")), nullptr) << "local styles stay in their patcher";
    // Merging leaves the dictionaries with the caller, so they are freed here.
    for (t_dictionary *d : {first, same, other})
        object_free(d);
}

TEST_F(StyleTest, ChoosingALibraryStyleCopiesItOnce)
{
    t_object *p = newPatcher();
    t_style *library = styleFromJson(R"({"name":"libstyle","parentstyle":"","default":{"fontsize":30}})");
    addLibraryStyle(library);
    t_symbol *name = gensym("libstyle");
    // The name is passed by address because the call may replace it with the one the patcher ends
    // up using; the caller has to go on with that name.
    style_merge(p, &name);
    EXPECT_EQ(name, gensym("libstyle"));
    t_style *local = style_lookup(p, name);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, library);
    style_merge(p, &name);
    EXPECT_EQ(name, gensym("libstyle")) << "an equal local copy is used again";

    // Gives the local copy a colour that the library style lacks. The two are no longer equal, so
    // the next merge cannot use the copy again and takes the suffix -1. The library style stays as
    // it was, being a separate object.
    setColor(&local->ob, "color", 1, 0, 0, 1);
    name = gensym("libstyle");
    style_merge(p, &name);
    EXPECT_EQ(name, gensym("libstyle-1")) << "a local style that differs keeps its name";
}

// Walks through the places a value can come from, weakest first: the global style, the patcher's
// own value, the style applied to the thing, and the thing's own value.
TEST_F(StyleTest, AThingReadsItsChainUntilItSetsAValue)
{
    t_object *p = newPatcher();
    t_object *thing = newThing(p);
    const std::vector<double> global = rgba(205 / 255.0, 229 / 255.0, 232 / 255.0, 1);
    EXPECT_EQ(numbers(thing, "color"), global);

    setColor(p, "color", 0, 0, 1, 1);
    EXPECT_EQ(numbers(thing, "color"), rgba(0, 0, 1, 1)) << "the patcher's own value comes before the global style";

    char clashed = 0;
    t_dictionary *d = fromJson(R"({"name":"reddish","default":{"color":[1,0,0,1]}})");
    style_mergetopatcher(p, d, &clashed);
    object_free(d);
    t_atom name = symbolAtom("reddish");
    object_attr_setvalueof(thing, gensym("style"), 1, &name);
    EXPECT_EQ(numbers(thing, "color"), rgba(1, 0, 0, 1));
    EXPECT_EQ(symbolOf(thing, "parentstyle"), "");

    // The new value is compared with what the thing reads at that moment, which is red from
    // "reddish", and not with the global default. Setting the same red therefore stores nothing of
    // its own.
    setColor(thing, "color", 1, 0, 0, 1);
    EXPECT_EQ(object_attr_getinherited(thing, gensym("color")), 1) << "set to what it inherits, it still inherits";
    setColor(thing, "color", 0, 1, 0, 1);
    EXPECT_EQ(object_attr_getinherited(thing, gensym("color")), 0);
    EXPECT_EQ(numbers(thing, "color"), rgba(0, 1, 0, 1));

    // The thing already has this style, so applying it must take effect even when the name does
    // not change: the green set above is given up.
    object_attr_setvalueof(thing, gensym("style"), 1, &name);
    EXPECT_EQ(object_attr_getinherited(thing, gensym("color")), 1) << "applying a style makes its keys inherited again";
}

// None of the ring's styles holds "color", so a search for it goes from parent to parent and would
// never finish without a stop.
TEST_F(StyleTest, AStyleRingFromAFileEndsTheLookup)
{
    t_object *p = newPatcher();
    t_object *thing = newThing(p);
    t_style *a = styleFromJson(R"({"name":"ringa","parentstyle":"ringb","default":{"fontsize":9}})");
    t_style *b = styleFromJson(R"({"name":"ringb","parentstyle":"ringa","default":{"fontsize":9}})");
    addLibraryStyle(a);
    addLibraryStyle(b);
    char clashed = 0;
    // Adds a ring of one inside the patcher, a "ringa" that is its own parent, beside the
    // library's ring of two.
    t_dictionary *local = fromJson(R"({"name":"ringa","parentstyle":"ringa","default":{"fontsize":9}})");
    style_mergetopatcher(p, local, &clashed);
    object_free(local);
    t_atom name = symbolAtom("ringa");
    object_attr_setvalueof(thing, gensym("style"), 1, &name);
    EXPECT_EQ(numbers(thing, "color"), rgba(205 / 255.0, 229 / 255.0, 232 / 255.0, 1))
        << "the ring is passed over and the patcher's chain answers";
    EXPECT_TRUE(numbers(&a->ob, "color").empty()) << "a style's own chain ends without a value";
}

TEST_F(StyleTest, PatcherWritesOnlyItsOwnStyleColours)
{
    t_object *p = newPatcher();
    t_dictionary *fresh = dictionary_new();
    jpatcher_stylecolors_appendtodictionary(p, fresh);
    EXPECT_EQ(dictionary_getentrycount(fresh), 0) << "a new patcher writes no colour keys";
    object_free(fresh);

    // This grey differs from the built-in 74/255, 79/255, 77/255, so it becomes the patcher's own
    // value and is written, under the key "default_bgcolor".
    setColor(p, "bgcolor", 0.2, 0.2, 0.2, 1);
    setColor(p, "textcolor", 0, 0, 0, 1); /* what it inherits: stays inherited */
    t_dictionary *written = dictionary_new();
    jpatcher_stylecolors_appendtodictionary(p, written);
    EXPECT_EQ(toJson(written), rewrittenJson(R"({"default_bgcolor":[0.2,0.2,0.2,1.0]})"));

    // Reads the written form into a second patcher, which shows that writer and reader agree on
    // the key and that a loaded colour counts as the patcher's own.
    t_object *reread = newPatcher();
    jpatcher_stylecolors_fromdictionary(reread, written);
    EXPECT_EQ(object_attr_getinherited(reread, gensym("bgcolor")), 0);
    EXPECT_EQ(numbers(reread, "bgcolor"), rgba(0.2, 0.2, 0.2, 1));
    object_free(written);
}

TEST_F(StyleTest, PatcherGradientKeepsItsEndPoints)
{
    t_object *p = newPatcher();
    // A patcher keeps a fill as flat keys with a shared prefix, not as a nested dictionary as a
    // style does.
    t_dictionary *saved = fromJson(R"({"bgfillcolor_type":"gradient","bgfillcolor_color1":[1,0,0,1],)"
                                   R"("bgfillcolor_color2":[0,0,1,1],"bgfillcolor_pt1":[0,0],"bgfillcolor_pt2":[1,1]})");
    jpatcher_stylecolors_fromdictionary(p, saved);
    object_free(saved);
    EXPECT_EQ(object_attr_getinherited(p, gensym("bgfillcolor")), 0);
    t_dictionary *written = dictionary_new();
    jpatcher_stylecolors_appendtodictionary(p, written);
    t_fillspec f{};
    object_attr_getfillspec(p, gensym("bgfillcolor"), &f);
    // The end points 0,0 and 1,1 lie on a 45 degree diagonal, which is reported as 360 - 45 = 315.
    EXPECT_EQ(f.points, 1);
    EXPECT_DOUBLE_EQ(f.angle, 315.0);
    EXPECT_TRUE(dictionary_hasentry(written, gensym("bgfillcolor_pt2")));
    EXPECT_EQ(f.color1.red, 1.0);
    object_free(written);
    // Loading a fill into a patcher must not write into the fill that the global style holds, so
    // that one is read again at the end.
    t_style *global = style_getglobal();
    EXPECT_EQ(styleValue(global, "bgfillcolor", 4), rgba(74 / 255.0, 79 / 255.0, 77 / 255.0, 1))
        << "the global fill stays untouched";
}

TEST_F(StyleTest, BadStyleEntriesAreSkipped)
{
    t_object *p = newPatcher();
    char clashed = 0;
    const std::string longName(100000, 'n');
    // In order: a section and a name of the wrong type, values of the wrong type, a name of 100000
    // characters, and a style that is its own parent and holds no values.
    const std::string entries[] = {
        R"({"default":5,"fontsize":[1,2],"name":12})",
        R"({"name":"typed","default":{"color":"red","fontsize":{}}})",
        R"({"name":")" + longName + R"(","default":{"fontsize":9}})",
        R"({"name":"selfparent","parentstyle":"selfparent"})",
    };
    for (const std::string &json : entries) {
        t_dictionary *d = fromJson(json);
        style_mergetopatcher(p, d, &clashed);
        object_free(d);
    }
    t_object *thing = newThing(p);
    t_atom name = symbolAtom("selfparent");
    object_attr_setvalueof(thing, gensym("style"), 1, &name);
    // "selfparent" has no font size and leads back to itself, so the value has to come from the
    // global style's 12.
    EXPECT_EQ(numbers(thing, "fontsize"), std::vector<double>{12});
    long count = 0;
    t_symbol **names = nullptr;
    style_getnames(p, &count, &names);
    EXPECT_EQ(count, 4) << "every entry is kept, under a fresh name when its own is unusable";
    if (count > 0)
        sysmem_freeptr(names);
}

TEST_F(StyleTest, WritesFromAnotherThreadWaitForTheMainThread)
{
    t_object *p = newPatcher();
    t_object *thing = newThing(p);
    std::vector<double> seenThere;
    // The thread both writes and reads. No queue is run before the join, so its read must still
    // see the old colour, and the join makes seenThere ready to be read here.
    std::thread writer([&] {
        setColor(thing, "color", 0.25, 0.5, 0.75, 1);
        seenThere = numbers(thing, "color");
    });
    writer.join();
    EXPECT_EQ(seenThere, rgba(205 / 255.0, 229 / 255.0, 232 / 255.0, 1)) << "the write waits for the main thread";
    runQueues();
    EXPECT_EQ(numbers(thing, "color"), rgba(0.25, 0.5, 0.75, 1));
    EXPECT_EQ(object_attr_getinherited(thing, gensym("color")), 0);
}
