/*
 * Checks what a box takes from the dictionary it is made from and how it is tied to its patcher:
 * id, name, rectangles, text defaults, frozen and instance attributes, and what views are told.
 * Most tests build a box from JSON text with the fixture's make, then compare the t_jbox fields
 * with what the patcher and the attribute calls answer. Some call jbox_new, object_new_typed or
 * jpatcher_newobject directly, to reach a failure path or to use another patcher. Boxes share the
 * fixture's patcher within a test, so the order in which they are made and freed decides which ids
 * and names are taken.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "box/style.h"
#include "boxtest.h"
#include "data/jsonreader.h"
#include "data/stringobject.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

namespace {

using zovtest::BoxTest;

TEST_F(BoxTest, MadeFromItsDictionaryLinkedWithAnIdAndReady)
{
    t_jbox *b = make(R"({"zovclass": "testbox", "patching_rect": [10, 20, 30, 40], "varname": "osc",
                         "hint": "a hint", "hidden": 1, "background": 1})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_patcher, &patcher->ob);
    EXPECT_EQ(b->b_patching_rect.x, 10);
    EXPECT_EQ(b->b_patching_rect.height, 40);
    // The JSON gives no id, so the patcher hands out its first one, obj-1. This holds because no
    // box was made in this patcher before.
    EXPECT_EQ(b->b_id, gensym("obj-1"));
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-1")), &b->b_ob);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc")), &b->b_ob);
    // The object passed in is itself a box, so it comes back unchanged, and no patcher is needed
    // to find it.
    EXPECT_EQ(jpatcher_getjboxfromobj(nullptr, &b->b_ob), &b->b_ob);
    EXPECT_STREQ(b->b_hint, "a hint");
    EXPECT_EQ(b->b_hidden, 1);
    EXPECT_EQ(b->b_background, 1);
    // Each flag is masked out of b_state and compared on its own, so other state bits may be set
    // without failing the test.
    EXPECT_EQ(b->b_state & JBOX_STATE_READY, JBOX_STATE_READY);
    EXPECT_EQ(b->b_state & JBOX_STATE_SIZECHECKS_SUSPENDED, JBOX_STATE_SIZECHECKS_SUSPENDED);
    EXPECT_EQ(gensym("g_zov_newest_box")->s_thing, b);
    EXPECT_EQ(jpatcher_get_firstobject(patcher), &b->b_ob);
    object_free(b);
    // Freeing must undo each link made above. An id or name still registered would lead the
    // patcher to freed memory.
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-1")), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc")), nullptr);
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
}

/* A new box takes its patcher's text defaults, read through the style chain and kept between
   boxes: what it takes must be what the patcher answers now, after the patcher's own font,
   its style or that style's values change with boxes already made. */
TEST_F(BoxTest, NewBoxesTakeThePatchersTextDefaultsAsTheyAreNow)
{
    t_object *p = &patcher->ob;
    // Compares the box with the patcher's live answers and not with fixed numbers, so a default
    // kept from an earlier box shows up as a mismatch. The text in when tells which stage failed.
    auto takesWhatThePatcherAnswers = [&](t_jbox *b, const char *when) {
        EXPECT_EQ(b->b_fontname, jpatcher_get_default_fontname(patcher)) << when;
        EXPECT_EQ(b->b_fontsize, jpatcher_get_default_fontsize(patcher)) << when;
        EXPECT_EQ(b->b_fontface, jpatcher_get_default_fontface(patcher)) << when;
        EXPECT_EQ(b->b_textjustification, object_attr_getlong(p, gensym("textjustification"))) << when;
    };
    t_jbox *first = makeAt(zovtest::kPlainBox, 0, 0);
    takesWhatThePatcherAnswers(first, "at first");
    t_symbol *firstFont = first->b_fontname;

    // The first box has already caused the defaults to be read once. These setters change the
    // patcher afterwards, so a second box with the old font would mean that the kept values were
    // not renewed.
    object_attr_setsym(p, gensym("fontname"), gensym("Courier"));
    object_attr_setfloat(p, gensym("fontsize"), 17);
    object_attr_setlong(p, gensym("textjustification"), 2);
    t_jbox *second = makeAt(zovtest::kPlainBox, 0, 30);
    takesWhatThePatcherAnswers(second, "after the patcher's own font");
    EXPECT_EQ(second->b_fontname, gensym("Courier"));
    EXPECT_EQ(second->b_fontsize, 17);
    EXPECT_EQ(second->b_textjustification, 2);
    EXPECT_EQ(first->b_fontname, firstFont) << "a box made before keeps what it took";

    char clashed = 0;
    t_dictionary *d = dictionary_fromjson(R"({"name":"big","default":{"fontsize":30,"fontface":1}})");
    style_mergetopatcher(p, d, &clashed);
    object_free(d);
    object_attr_setsym(p, gensym("style"), gensym("big"));
    // The patcher's own fontsize was set to 17 above and would hide the 30 of the style. Marking
    // it as inherited lets the style's value through. The fontface was never set on the patcher in
    // this test, so it needs no such step.
    object_attr_setinherited(p, gensym("fontsize"), 1, 0);
    t_jbox *third = makeAt(zovtest::kPlainBox, 0, 60);
    takesWhatThePatcherAnswers(third, "after a style");
    EXPECT_EQ(third->b_fontsize, 30);
    EXPECT_EQ(third->b_fontface, 1);

    t_atom size;
    atom_setfloat(&size, 40);
    // Only the value inside the style changes here; the patcher still names the same style and
    // none of its own attributes is set. The next box must nevertheless get 40 and not the 30 read
    // before.
    style_setvalueof(style_lookup(p, gensym("big")), gensym("fontsize"), gensym("default"), 1, &size);
    t_jbox *fourth = makeAt(zovtest::kPlainBox, 0, 90);
    takesWhatThePatcherAnswers(fourth, "after the style's value changed");
    EXPECT_EQ(fourth->b_fontsize, 40);

    object_attr_setsym(p, gensym("style"), gensym(""));
    t_jbox *fifth = makeAt(zovtest::kPlainBox, 0, 120);
    takesWhatThePatcherAnswers(fifth, "after the style was taken off");
    // The exact size is left open, since it depends on what the chain falls back to. It is enough
    // that the 40 of the removed style is gone and that the box agrees with the patcher.
    EXPECT_NE(fifth->b_fontsize, 40);
}

TEST_F(BoxTest, ConstructionPutsBackTheCellsOnEveryPath)
{
    // The variable's own address serves as a value that no other code would put in the cells, so a
    // cell that was cleared or overwritten is noticed.
    void *marker = &marker;
    t_class *c = class_findbyname(gensym("box"), gensym(zovtest::kPlainBox));
    t_dictionary *withPatcher = dictionary_new();
    dictionary_appendobject_flags(withPatcher, gensym("#P"), &patcher->ob, 1);
    t_dictionary *withoutPatcher = dictionary_new();
    // Only one of the two dictionaries carries the #P entry, so the loop takes jbox_new once
    // through success and once through its error return, with the same checks for both.
    for (t_dictionary *d : {withPatcher, withoutPatcher}) {
        // Allocated without running the class constructor, so that jbox_new can be called directly
        // and its error code read.
        auto *b = static_cast<t_jbox *>(object_alloc(c));
        ASSERT_NE(b, nullptr);
        // The cells are filled right before the call and compared right after it. Whatever
        // jbox_new puts there while it works, it must hand them back as it found them, also when
        // it gives up early.
        gensym("#P")->s_thing = marker;
        gensym("#B")->s_thing = marker;
        gensym("#N")->s_thing = marker;
        g_zov_newest = marker;
        g_jnewobj_fresh_poundb = 1;
        t_atom a = zov::objectAtom(d);
        EXPECT_EQ(jbox_new(b, JBOX_DRAWFIRSTIN, 1, &a), d == withPatcher ? ZOV_ERR_NONE : ZOV_ERR_GENERIC);
        EXPECT_EQ(gensym("#P")->s_thing, marker);
        EXPECT_EQ(gensym("#B")->s_thing, marker);
        EXPECT_EQ(gensym("#N")->s_thing, marker);
        EXPECT_EQ(g_zov_newest, marker);
        EXPECT_EQ(g_jnewobj_fresh_poundb, 1);
        // The marker is not a real object, so it is taken out of the cells before object_free or
        // the next turn of the loop could follow it.
        gensym("#P")->s_thing = gensym("#B")->s_thing = gensym("#N")->s_thing = nullptr;
        g_zov_newest = nullptr;
        g_jnewobj_fresh_poundb = 0;
        // This also runs after jbox_new has failed, so freeing must cope with a box that was never
        // linked to a patcher.
        object_free(b);
    }
    // Only the box with a patcher was linked, and it is gone again.
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
    bool reported = false;
    // The failure must also reach the console. Only a part of the line is searched for, so the
    // text around it may change.
    for (const std::string &line : consoleTexts())
        reported = reported || line.find("no patcher in box dictionary constructor") != std::string::npos;
    EXPECT_TRUE(reported);
    object_free(withPatcher);
    object_free(withoutPatcher);
}

TEST_F(BoxTest, AConstructorRefusedForLackOfAPatcherMakesNoBox)
{
    t_dictionary *d = dictionary_new();
    t_atom a = zov::objectAtom(d);
    // The dictionary has no #P entry. The error inside the constructor must come out as a null
    // pointer and not as a half-made box, and the dictionary remains the caller's to free.
    EXPECT_EQ(object_new_typed(gensym("box"), gensym(zovtest::kPlainBox), 1, &a), nullptr);
    object_free(d);
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
}

TEST_F(BoxTest, AnIdTakenAlreadyGivesAFreshOneAndIdsAreNeverReused)
{
    t_jbox *first = make(R"({"zovclass": "testbox", "id": "obj-1"})");
    // Asks for an id that the first box still holds. The box is made all the same, with the next
    // number, obj-2.
    t_jbox *second = make(R"({"zovclass": "testbox", "id": "obj-1"})");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->b_id, gensym("obj-1"));
    EXPECT_EQ(second->b_id, gensym("obj-2"));
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-1")), &first->b_ob);
    object_free(second);
    // The box called obj-2 is gone by now, yet the next id is obj-3: the numbering does not step
    // back, so something that still refers to the old id cannot end up at a new box.
    EXPECT_EQ(jpatcher_newobjid(patcher), gensym("obj-3"));
}

TEST_F(BoxTest, APastedIdClashIsRecordedSoCordsFollow)
{
    ASSERT_NE(make(R"({"zovclass": "testbox", "id": "obj-7"})"), nullptr);
    // With a renames dictionary in place the patcher records each id it had to change, from old to
    // new. It is set after the first box, so the clash of the second one is what gets recorded.
    patcher->renames = dictionary_new();
    t_jbox *pasted = make(R"({"zovclass": "testbox", "id": "obj-7"})");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(jpatcher_getnamechange(patcher, gensym("obj-7")), pasted->b_id);
    EXPECT_NE(pasted->b_id, gensym("obj-7"));
    object_free(patcher->renames);
    // The dictionary was made and freed by the test, so the patcher must not be left pointing at
    // it when it is used or freed later.
    patcher->renames = nullptr;
}

/* Which rectangle a dictionary gives: a saved presentation rectangle wins over the patching
   one that entering the presentation copies, one of zero size is ignored, "rect" and then
   the prototype's "rect" stand in for a missing "patching_rect". */
TEST_F(BoxTest, RectanglesAreReadInTheirFixedOrder)
{
    struct Case {
        const char *json;
        t_rect patching, presentation;
    };
    // In the second case the saved presentation rectangle has width 0, so all of it is dropped and
    // the box gets the patching one, 1 2 30 40. The third has no presentation key, yet its saved
    // rectangle is still read. The last gives only rect, which fills the patching rectangle and
    // leaves the presentation one at zero.
    const Case cases[] = {
        {R"({"zovclass": "testbox", "patching_rect": [1, 2, 30, 40], "presentation": 1,
             "presentation_rect": [5, 6, 70, 80]})",
         {1, 2, 30, 40}, {5, 6, 70, 80}},
        {R"({"zovclass": "testbox", "patching_rect": [1, 2, 30, 40], "presentation": 1,
             "presentation_rect": [5, 6, 0, 80]})",
         {1, 2, 30, 40}, {1, 2, 30, 40}},
        {R"({"zovclass": "testbox", "patching_rect": [1, 2, 30, 40], "presentation_rect": [5, 6, 70, 80]})",
         {1, 2, 30, 40}, {5, 6, 70, 80}},
        {R"({"zovclass": "testbox", "rect": [9, 8, 7, 6]})", {9, 8, 7, 6}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        t_jbox *b = make(c.json);
        ASSERT_NE(b, nullptr) << c.json;
        EXPECT_EQ(b->b_patching_rect.x, c.patching.x) << c.json;
        EXPECT_EQ(b->b_patching_rect.width, c.patching.width) << c.json;
        EXPECT_EQ(b->b_presentation_rect.x, c.presentation.x) << c.json;
        EXPECT_EQ(b->b_presentation_rect.width, c.presentation.width) << c.json;
        EXPECT_EQ(b->b_presentation_rect.height, c.presentation.height) << c.json;
    }
}

TEST_F(BoxTest, EveryKeyOfTheDictionaryReachesTheBox)
{
    const std::string json = std::string(R"({"zovclass": ")") + zovtest::kFontBox + R"(",
        "patching_rect": [1, 2, 30, 40], "patching_position": [5, 6], "presentation_rect": [3, 4, 50, 60],
        "presentation_position": [7, 8], "hint": "tip", "hidden": 1, "fontname": "Courier", "fontface": 2,
        "fontsize": 17, "varname": "v", "id": "obj-9", "background": 1, "ignoreclick": 1, "annotation": "note",
        "prototypename": "proto", "orderfront": 1, "fixwidth": 1, "linecount": 4})";
    t_jbox *b = make(json);
    ASSERT_NE(b, nullptr);
    // Both a rectangle and a position are given, and the position wins for the corner while the
    // size stays: 1 2 30 40 with 5 6 becomes 5 6 30 40. The presentation pair below works alike,
    // with 3 replaced by 7 and the width of 50 kept.
    EXPECT_EQ(b->b_patching_rect.x, 5);
    EXPECT_EQ(b->b_patching_rect.y, 6);
    EXPECT_EQ(b->b_patching_rect.width, 30);
    EXPECT_EQ(b->b_presentation_rect.x, 7);
    EXPECT_EQ(b->b_presentation_rect.width, 50);
    EXPECT_STREQ(b->b_hint, "tip");
    EXPECT_EQ(b->b_hidden, 1);
    EXPECT_EQ(b->b_fontname, gensym("Courier"));
    EXPECT_EQ(b->b_fontface, 2);
    EXPECT_EQ(b->b_fontsize, 17);
    EXPECT_EQ(b->b_name, gensym("v"));
    EXPECT_EQ(b->b_id, gensym("obj-9"));
    EXPECT_EQ(b->b_background, 1);
    EXPECT_EQ(b->b_ignoreclick, 1);
    EXPECT_STREQ(b->b_annotation, "note");
    EXPECT_EQ(b->b_prototypename, gensym("proto"));
    zov::OwnedAtoms info;
    ASSERT_EQ(object_attr_getvalueof(&b->b_ob, gensym("boxtextinfo"), &info.count, &info.atoms), ZOV_ERR_NONE);
    // The three values are, in order, fixwidth, the line count and the presentation line count.
    // This JSON sets the first two, so the third is not compared here.
    ASSERT_EQ(info.count, 3);
    EXPECT_EQ(atom_getlong(info.atoms), 1);
    EXPECT_EQ(atom_getlong(info.atoms + 1), 4);
}

/* "boxtextinfo" is made when first asked for, by name or with the attribute names; what it
   holds then is what the dictionary gave, and once removed it stays removed. */
TEST_F(BoxTest, TheTextInfoAttributeHoldsTheLoadedLineCountsWhenAsked)
{
    struct Case {
        const char *json;
        bool askByName;
        t_atom_long fixwidth, lines, presentationLines;
    };
    // The first two cases use the same dictionary and differ in how the attribute is first asked
    // for, so both ways of making it are covered. Without the keys the values are 0, 1 and 1. The
    // last case expects the same ones for a line count that is a word and a fixwidth far beyond
    // the integer range.
    const Case cases[] = {
        {R"({"zovclass": "testbox", "fixwidth": 1, "linecount": 3, "presentation_linecount": 2})", true, 1, 3, 2},
        {R"({"zovclass": "testbox", "fixwidth": 1, "linecount": 3, "presentation_linecount": 2})", false, 1, 3, 2},
        {R"({"zovclass": "testbox"})", true, 0, 1, 1},
        {R"({"zovclass": "testbox", "linecount": "three", "fixwidth": 1e300})", false, 0, 1, 1},
    };
    t_symbol *info = gensym("boxtextinfo");
    for (const Case &c : cases) {
        t_jbox *b = make(c.json);
        ASSERT_NE(b, nullptr) << c.json;
        // Listing the names must by itself bring the attribute into being. This has to come before
        // the object_attr_get below, which would make it by name and hide a list that lacks it.
        if (!c.askByName) {
            long count = 0;
            t_symbol **names = nullptr;
            ASSERT_EQ(object_attr_getnames(&b->b_ob, &count, &names), ZOV_ERR_NONE);
            // Exactly one, so that an attribute made on demand is not listed twice. The next check
            // shows that the ordinary attributes are still in the list beside it.
            EXPECT_EQ(std::count(names, names + count, info), 1) << c.json;
            EXPECT_NE(std::find(names, names + count, gensym("patching_rect")), names + count) << c.json;
            sysmem_freeptr(names);
        }
        ASSERT_NE(object_attr_get(&b->b_ob, info), nullptr) << c.json;
        EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, info, gensym("invisible")), 1) << c.json;
        zov::OwnedAtoms values;
        ASSERT_EQ(object_attr_getvalueof(&b->b_ob, info, &values.count, &values.atoms), ZOV_ERR_NONE);
        ASSERT_EQ(values.count, 3) << c.json;
        EXPECT_EQ(atom_getlong(values.atoms), c.fixwidth) << c.json;
        EXPECT_EQ(atom_getlong(values.atoms + 1), c.lines) << c.json;
        EXPECT_EQ(atom_getlong(values.atoms + 2), c.presentationLines) << c.json;
        // An attribute made on demand could come back at the next question. After the removal both
        // ways of asking, by name and through the list, are therefore tried again.
        object_deleteattr(&b->b_ob, info);
        EXPECT_EQ(object_attr_get(&b->b_ob, info), nullptr) << c.json;
        long count = 0;
        t_symbol **names = nullptr;
        ASSERT_EQ(object_attr_getnames(&b->b_ob, &count, &names), ZOV_ERR_NONE);
        EXPECT_EQ(std::count(names, names + count, info), 0) << c.json;
        sysmem_freeptr(names);
    }
}

TEST_F(BoxTest, AbstractionArgumentsFreezeTheTextAndTheAttributesTheyFill)
{
    // The numbered arguments start after the leading 1001: #1 stands for 5 and #2 for foo, as the
    // checks below show.
    t_jpatcher *abstraction = zovtest::patcherFromJson(R"({"patcher": {"arguments": [1001, 5, "foo"]}})");
    ASSERT_NE(abstraction, nullptr);
    t_dictionary *d = dictionary_fromjson(R"({"zovclass": "testfontbox", "text": "#1 bar", "hint": "#2"})");
    t_atom a = zov::objectAtom(d), result{};
    // Made through the abstraction and not with the fixture's make, since the arguments to fill in
    // belong to this patcher. The new box comes back in result.
    jpatcher_newobject(abstraction, gensym("newobject"), 1, &a, &result);
    auto *b = static_cast<t_jbox *>(atom_getobj(&result));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_binbuf, nullptr);
    // The text #1 bar becomes two atoms, and the first is the number 5 and not the word #1. The
    // text before the replacement stays readable as frozen_text.
    ASSERT_EQ(b->b_binbuf->a_argc, 2);
    EXPECT_EQ(atom_getlong(b->b_binbuf->a_argv), 5);
    auto *frozen = reinterpret_cast<t_string *>(object_attr_getobj(b, gensym("frozen_text")));
    ASSERT_NE(frozen, nullptr);
    EXPECT_STREQ(string_getptr(frozen), "#1 bar");
    EXPECT_STREQ(b->b_hint, "foo");
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hint"), gensym("frozen")), 1);
    // Autofrozen marks a value that was frozen because an argument filled it. The freezevalue read
    // below keeps the placeholder #2, while the attribute itself holds foo.
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hint"), gensym("autofrozen")), 1);
    zov::OwnedAtoms value;
    ASSERT_EQ(object_attr_attr_getvalueof(&b->b_ob, gensym("hint"), gensym("freezevalue"), &value.count, &value.atoms),
              ZOV_ERR_NONE);
    ASSERT_EQ(value.count, 1);
    EXPECT_STREQ(atom_getsym(value.atoms)->s_name, "#2");
    // The caller's dictionary keeps its own values.
    long hintc = 0;
    t_atom *hintv = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("hint"), &hintc, &hintv), ZOV_ERR_NONE);
    ASSERT_EQ(hintc, 1);
    EXPECT_EQ(atom_getsym(hintv), gensym("#2"));
    // Neither the filled-in hint nor a replaced_args entry may stay in the caller's dictionary,
    // since the caller may use it again, for instance to make the same box with other arguments.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("replaced_args")));
    object_free(d);
    object_free(abstraction);
}

TEST_F(BoxTest, FrozenAttributesListedInTheFileAreFrozenAtReadiness)
{
    // The list mixes a real attribute with a number and an unknown name. Those two must be passed
    // over without spoiling the freezing of hint.
    t_jbox *b = make(R"({"zovclass": "testbox", "hint": "kept", "frozen_box_attributes": ["hint", 7, "nosuch"]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hint"), gensym("frozen")), 1);
    // Frozen because it was listed and not because an argument filled it, so autofrozen stays 0,
    // unlike in the test before.
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hint"), gensym("autofrozen")), 0);
    t_object *pending = nullptr;
    // Nothing may remain under this key once the box is ready, so the lookup is expected to fail.
    EXPECT_NE(object_obex_lookup(b, gensym("frozen_pendingattrs"), &pending), ZOV_ERR_NONE);
}

TEST_F(BoxTest, SavedAttributeAttributesAreAppliedAtReadiness)
{
    // The dictionary is nested two levels deep: hint names an attribute of the box, and label an
    // attribute of that attribute.
    t_jbox *b = make(R"({"zovclass": "testbox",
                         "saved_attribute_attributes": {"hint": {"label": "Tip"}}})");
    ASSERT_NE(b, nullptr);
    zov::OwnedAtoms label;
    object_attr_attr_getvalueof(&b->b_ob, gensym("hint"), gensym("label"), &label.count, &label.atoms);
    ASSERT_EQ(label.count, 1);
    EXPECT_EQ(atom_getsym(label.atoms), gensym("Tip"));
}

TEST_F(BoxTest, InstanceAttributesKeepCopiesOfNestedDictionaries)
{
    t_jbox *b = make(R"({"zovclass": "testbox",
                         "instance_attributes": {"depth": 3, "settings": {"gain": 0.5}}})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getlong(b, gensym("depth")), 3);
    // The instanceattr flag tells an attribute that came from instance_attributes apart from those
    // the class defines.
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("depth"), gensym("instanceattr")), 1);
    // The dictionary the box was made from is gone: the value must be the box's own copy.
    auto *settings = reinterpret_cast<t_dictionary *>(object_attr_getobj(b, gensym("settings")));
    ASSERT_NE(settings, nullptr);
    double gain = 0;
    EXPECT_EQ(dictionary_getfloat(settings, gensym("gain"), &gain), ZOV_ERR_NONE);
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(gain, 0.5);
}

TEST_F(BoxTest, ViewsHearTheNewBoxAndItsOwnNotificationsOnly)
{
    t_atom a = zov::objectAtom(patcher);
    // The view is made before the box, so that it is already listening when the box announces
    // itself as newobject.
    auto *v = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 50, 20);
    ASSERT_NE(b, nullptr);
    jbox_setrect(b, gensym("patching_rect"), 5, 5, 50, 20);
    // The same rectangle again, on purpose. Setting an equal value must not notify, which is why
    // one patching_rect message is expected below for two calls.
    jbox_setrect(b, gensym("patching_rect"), 5, 5, 50, 20);
    // Another sender's attribute notification changes nothing.
    jbox_notify(b, gensym("x"), gensym("attr_modified"), patcher, object_attr_get(&b->b_ob, gensym("color")));
    // Freed before the messages are read, so that the box's last one, free, is among them.
    object_free(b);
    // After the box is ready: one rectangle change, then its freeing.
    std::vector<std::string> heard = zov::patcher::viewNotifications(v);
    auto ready = std::find(heard.begin(), heard.end(), "boxnotify newobject");
    ASSERT_NE(ready, heard.end());
    const std::vector<std::string> after(ready + 1, heard.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "boxnotify patching_rect"), 1);
    EXPECT_EQ(after.front(), "boxnotify patching_rect");
    EXPECT_EQ(std::count(after.begin(), after.end(), "boxnotify color"), 0);
    EXPECT_EQ(after.back(), "boxnotify free");
}

/* The box's own keys are found among any others in any order: each reaches the box whether it
   comes first, last or between keys of like names, alone or with the rest, and keys that only
   look like them change nothing. */
TEST_F(BoxTest, TheBoxsOwnKeysAreFoundInAnyOrderAmongOtherKeys)
{
    // Both pointers are borrowed, so the text behind them must outlive the key. The value is JSON
    // ready to be pasted in, with its own quotes when it is a string.
    struct Key {
        const char *name, *value;
    };
    const std::vector<Key> own = {
        {"patching_rect", "[1, 2, 31, 41]"}, {"patching_position", "[5, 6]"}, {"presentation", "1"},
        {"presentation_rect", "[3, 4, 51, 61]"}, {"presentation_position", "[7, 8]"}, {"hint", "\"tip\""},
        {"hidden", "1"}, {"fontname", "\"Courier\""}, {"fontface", "2"}, {"fontsize", "17"}, {"varname", "\"v\""},
        {"id", "\"obj-77\""}, {"background", "1"}, {"ignoreclick", "1"}, {"annotation", "\"note\""},
        {"prototypename", "\"proto\""}, {"fixwidth", "1"}, {"linecount", "4"}, {"presentation_linecount", "3"}};
    // These names differ from real keys by case, by an added character or by a missing ending, and
    // their values differ from the expected ones: a box that took ids for id would be called
    // obj-5. The key rect does act when patching_rect is missing, so the width is compared only
    // when patching_rect is present.
    std::vector<Key> others = {{"Hint", "\"no\""}, {"hint_", "\"no\""}, {"ids", "\"obj-5\""}, {"fontsizes", "99"},
                               {"patching", "[9, 9, 9, 9]"}, {"varnames", "\"w\""}, {"rect", "[9, 9, 9, 9]"}};
    std::vector<std::string> spare;
    for (int i = 0; i < 40; ++i)
        spare.push_back("extra" + std::to_string(i));
    // The keys keep pointers into the strings of spare, so this loop must wait until spare is
    // complete. A vector that grows moves its strings and can leave such pointers dangling.
    for (const std::string &name : spare)
        others.push_back({name.c_str(), "7"});

    auto json = [](const std::vector<Key> &keys) {
        std::string text = std::string(R"({"zovclass": ")") + zovtest::kFontBox + "\"";
        for (const Key &k : keys)
            text += std::string(", \"") + k.name + "\": " + k.value;
        return text + "}";
    };
    auto has = [](const std::vector<Key> &keys, const char *name) {
        return std::any_of(keys.begin(), keys.end(), [&](const Key &k) { return std::string(k.name) == name; });
    };
    // A failed ASSERT returns from this lambda only, so the remaining key sets are still tried.
    // The whole JSON text goes into each message, since the order of its keys is what is under
    // test.
    auto check = [&](const std::vector<Key> &keys) {
        const std::string text = json(keys);
        t_jbox *b = make(text);
        ASSERT_NE(b, nullptr) << text;
        // What each key, when present, leaves in the box.
        const bool position = has(keys, "patching_position");
        // Each condition is worked out even for keys that are absent, hence the null tests before
        // the two strings are built. With both rectangle and position present the box ends at 5 6
        // with width 31, so x is expected to be 1 only without a position.
        const std::pair<const char *, bool> reached[] = {
            {"patching_rect", b->b_patching_rect.width == 31 && (position || b->b_patching_rect.x == 1)},
            {"patching_position", b->b_patching_rect.x == 5 && b->b_patching_rect.y == 6},
            {"presentation", b->b_presentation == 1},
            {"presentation_rect", b->b_presentation_rect.width == 51},
            {"presentation_position", b->b_presentation_rect.x == 7},
            {"hint", b->b_hint && std::string(b->b_hint) == "tip"},
            {"hidden", b->b_hidden == 1},
            {"fontname", b->b_fontname == gensym("Courier")},
            {"fontface", b->b_fontface == 2},
            {"fontsize", b->b_fontsize == 17},
            {"id", b->b_id == gensym("obj-77")},
            {"background", b->b_background == 1},
            {"ignoreclick", b->b_ignoreclick == 1},
            {"annotation", b->b_annotation && std::string(b->b_annotation) == "note"},
        };
        // Results for absent keys are skipped, because what the box then holds comes from defaults
        // that this test does not fix.
        for (const auto &[key, ok] : reached) {
            if (has(keys, key)) {
                EXPECT_TRUE(ok) << key << " in " << text;
            }
        }
        // The names and the text info have a known value without their keys, so they are compared
        // either way. A varnames entry mistaken for varname would show here as w.
        EXPECT_EQ(b->b_name, has(keys, "varname") ? gensym("v") : gensym("")) << text;
        EXPECT_EQ(b->b_prototypename, has(keys, "prototypename") ? gensym("proto") : gensym("")) << text;
        zov::OwnedAtoms info;
        ASSERT_EQ(object_attr_getvalueof(&b->b_ob, gensym("boxtextinfo"), &info.count, &info.atoms), ZOV_ERR_NONE);
        ASSERT_EQ(info.count, 3) << text;
        EXPECT_EQ(atom_getlong(info.atoms), has(keys, "fixwidth") ? 1 : 0) << text;
        EXPECT_EQ(atom_getlong(info.atoms + 1), has(keys, "linecount") ? 4 : 1) << text;
        EXPECT_EQ(atom_getlong(info.atoms + 2), has(keys, "presentation_linecount") ? 3 : 1) << text;
        // Gives up obj-77 and the name v, so that the next key set can claim them. With this box
        // still there, the next one would get another id.
        object_free(b);
    };

    // All of them: in order, reversed, and spread between the others from either end.
    std::vector<Key> reversed(own.rbegin(), own.rend());
    std::vector<Key> interleaved, interleavedBack;
    // Runs to the longer list, 47 others against 19 own keys. The first 38 places alternate
    // between the two, and the rest are others alone.
    for (size_t i = 0; i < std::max(own.size(), others.size()); ++i) {
        if (i < others.size())
            interleaved.push_back(others[i]);
        if (i < own.size())
            interleaved.push_back(own[i]);
        if (i < own.size())
            interleavedBack.push_back(reversed[i]);
        if (i < others.size())
            interleavedBack.push_back(others[others.size() - 1 - i]);
    }
    for (const std::vector<Key> &keys : {own, reversed, interleaved, interleavedBack})
        check(keys);
    // Each alone among the others, and the others alone.
    for (const Key &k : own) {
        std::vector<Key> keys = others;
        // Half of 47 is 23, so the single key has other keys on both sides.
        keys.insert(keys.begin() + static_cast<long>(keys.size() / 2), k);
        check(keys);
    }
    check(others);
}

} // namespace
