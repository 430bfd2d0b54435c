/*
 * Builds boxes and patchers from randomly damaged JSON and checks that the results can be used and
 * freed. mutate() makes a few edits to a well-formed seed; text that no longer parses is skipped,
 * and the rest goes to jpatcher_newobject or patcherFromJson. The generators start from fixed
 * numbers, so the same build replays the same cases. Both tests end by checking that nothing is
 * left bound to the symbols #P and #B.
 */
#include <random>
#include <string>

#include "boxtest.h"
#include "data/jsonreader.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "randomtext.h"

namespace {

using zovtest::BoxTest;

/* Box dictionaries with keys of every wrong kind, mutated, made into a test box and a
   placeholder inside a patcher and freed: nothing may crash, hang or leak (sanitizers). */
const char *const kSeed = R"({"zovclass": "testtextbox", "id": "obj-3", "text": "set $1 #1; go, 2",
  "patching_rect": [10, 20, 30, 40], "presentation": 1, "presentation_rect": [1, 2, 3, 4],
  "fontname": "Arial", "fontface": "bold", "fontsize": 12, "color": [1, 0, 0, 1], "varname": "osc",
  "hint": "h", "hidden": 0, "background": 1, "ignoreclick": 0, "annotation": "a", "textjustification": 1,
  "textcolor": [0, 0, 0, 1], "orderfront": 1, "fixwidth": 1, "linecount": 2, "frozen_box_attributes": ["hint"],
  "instance_attributes": {"depth": 3}, "saved_attribute_attributes": {"hint": {"label": "x"}},
  "jspainterfile": "p.js", "test_inlets": 3, "test_outlets": 2})";

// Makes one to six random edits. The result need not be JSON any more, so callers must expect a
// null dictionary or patcher.
std::string mutate(const std::string &seed, std::mt19937 &rng)
{
    std::string text = seed;
    std::uniform_int_distribution<int> kind(0, 3), edits(1, 6);
    const char *const pieces[] = {"\"#1000\"", "1e308", "-5", "[1, 2, 3]", "\"text\"", "{}", "[]", "null",
                                  "100000000", "[\"a\", 1]", "{\"x\": {\"y\": 1}}"};
    // An empty text ends the loop early, since size() - 1 below would wrap round to a huge range.
    for (int n = edits(rng); n > 0 && !text.empty(); --n) {
        // Rebuilt for each edit, because the one before may have changed the length.
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        // Searches from a random place; past the last colon there is none to find, and the value
        // edit is then skipped.
        const size_t colon = text.find(':', at(rng));
        switch (kind(rng)) {
        case 0:
            if (colon != std::string::npos) {
                // The value is taken to end at the next comma or brace. "fontsize": 12 can become
                // "fontsize": -5, but in an array only the first element goes: [10, 20, 30, 40]
                // turns into -5, 20, 30, 40], which also tries the parser on broken text.
                const size_t end = text.find_first_of(",}", colon);
                const char *piece = pieces[at(rng) % (sizeof pieces / sizeof *pieces)];
                // A space after the colon is kept. In that case end is at least colon + 2, so the
                // length in the second branch cannot wrap below zero.
                if (end != std::string::npos && text[colon + 1] != ' ')
                    text.replace(colon + 1, end - colon - 1, piece);
                else if (end != std::string::npos)
                    text.replace(colon + 2, end - colon - 2, piece);
            }
            break;
        case 1:
            // Removes one to eight characters; near the end, erase stops at the end of the text.
            text.erase(at(rng), 1 + at(rng) % 8);
            break;
        case 2:
            // The literal holds 13 characters, so the remainder never picks its terminating null.
            text[at(rng)] = "[]{}\",:-019e."[at(rng) % 13];
            break;
        default:
            // Swaps the 11 letters of the class name for an unknown class. If the name is not in
            // the text, the new one is inserted at the front and nothing is removed.
            text.replace(text.find("testtextbox") == std::string::npos ? 0 : text.find("testtextbox"),
                         text.find("testtextbox") == std::string::npos ? 0 : 11, "nosuchclass");
        }
    }
    return text;
}

TEST_F(BoxTest, FuzzedBoxDictionariesMakeBoxesOrNothing)
{
    // Odd rounds build inside this patcher, whose arguments give the #1 in the seed's text
    // something to stand for; even rounds use the fixture's patcher.
    t_jpatcher *abstraction = zovtest::patcherFromJson(R"({"patcher": {"arguments": [1, 5, "foo"]}})");
    ASSERT_NE(abstraction, nullptr);
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        const std::string text = mutate(kSeed, rng);
        t_dictionary *d = dictionary_fromjson(text.c_str());
        if (!d)
            continue;
        t_atom a = zov::objectAtom(d), result{};
        // Set to a null object first, so a call that makes nothing and leaves the result alone
        // reads as "no box" below.
        atom_setobj(&result, nullptr);
        jpatcher_newobject(round % 2 ? abstraction : patcher, gensym("newobject"), 1, &a, &result);
        if (auto *b = static_cast<t_jbox *>(atom_getobj(&result))) {
            // Damaged rectangles may hold negative sizes; the box must not keep a negative width.
            EXPECT_GE(b->b_patching_rect.width, 0) << text;
            jbogus_makeoutlet(&b->b_ob, round);
            object_free(b);
        }
        object_free(d);
    }
    // A very long text is cut to what a box keeps, not refused by crashing.
    std::string huge = R"({"zovclass": "testtextbox", "text": ")";
    for (int i = 0; i < 100000; ++i)
        huge += "x ";
    // The quote and brace that close the huge text are added here; without them it would not
    // parse.
    t_jbox *b = make(huge + "\"}");
    ASSERT_NE(b, nullptr);
    EXPECT_LE(b->b_binbuf->a_argc, ATOMBUF_TEXT_MAX);
    object_free(abstraction);
    // The boxes and the abstraction are freed by now, so a binding left on either symbol would
    // dangle.
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("#B")->s_thing, nullptr);
}

/* An object box naming a style, and a patcher whose "styles" and style colours are mutated
   the same way, loaded, written back and freed. */
const char *const kObjectSeed = R"({"zovclass": "newobj", "id": "obj-4", "text": "p sub 1 2",
  "patching_rect": [10, 20, 30, 40], "style": "warm", "fontsize": 10, "bgcolor": [1, 0, 0, 1],
  "color": [0, 1, 0, 1], "textcolor": [0, 0, 1, 1], "save": ["#N", "vpatcher"], "noeval": 0,
  "saved_object_attributes": {"gain": 1}, "frozen_object_attributes": {"gain": 2}})";
// "warm" and "cold" name each other as parent, so a style lookup has to end despite the cycle. The
// "message" colour has three numbers instead of four.
const char *const kStylesSeed = R"({"patcher": {"fileversion": 1, "style": "warm",
  "styles": [{"name": "warm", "parentstyle": "cold", "multi": 0, "default": {"bgcolor": [1, 0.5, 0, 1],
    "bgfillcolor": {"type": "gradient", "color1": [1, 0, 0, 1], "color2": [0, 0, 1, 1], "angle": 90}}},
    {"name": "cold", "parentstyle": "warm", "multi": 1, "newobj": {"fontsize": 9}, "message": {"color": [0, 0, 0]}}],
  "accentcolor": [0.1, 0.2, 0.3, 1], "bgfillcolor_type": "gradient", "bgfillcolor_pt1": [0, 1],
  "boxes": [{"box": {"zovclass": "newobj", "id": "obj-1", "text": "", "style": "cold",
    "patching_rect": [0, 0, 50, 22]}}]}})";

TEST_F(BoxTest, FuzzedObjectBoxesAndPatcherStylesLoadSaveAndFree)
{
    std::mt19937 rng(4321);
    for (int round = 0; round < 300; ++round) {
        std::string text = mutate(kObjectSeed, rng);
        // Every third round swaps the box's text for random characters. Quotes and backslashes
        // become q, so the new text cannot end its JSON string early or start an escape.
        if (round % 3 == 0) {
            std::string typed = zovtest::randomText(rng, 40);
            for (char &c : typed)
                if (c == '"' || c == '\\')
                    c = 'q';
            const size_t at = text.find("p sub 1 2");
            // An earlier edit may have damaged the nine characters looked for; the round then goes
            // on with the text as it is.
            if (at != std::string::npos)
                text.replace(at, 9, typed);
        }
        if (t_dictionary *d = dictionary_fromjson(text.c_str())) {
            t_atom a = zov::objectAtom(d), result{};
            atom_setobj(&result, nullptr);
            jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
            if (auto *b = static_cast<t_jbox *>(atom_getobj(&result))) {
                t_dictionary *out = dictionary_new();
                // Saving walks over whatever the damaged dictionary left in the box, before the
                // box is freed.
                object_method(b, gensym("appendtodictionary"), out);
                object_free(out);
                object_free(b);
            }
            object_free(d);
        }
        if (t_jpatcher *p = zovtest::patcherFromJson(mutate(kStylesSeed, rng))) {
            EXPECT_FALSE(zovtest::savedText(p).empty());
            object_free(p);
        }
    }
    // Work the rounds left queued runs after their boxes and patchers are gone, so a task still
    // holding one would show up here.
    zovtest::runQueues();
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("#B")->s_thing, nullptr);
}

} // namespace
