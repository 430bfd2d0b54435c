/*
 * Loads small JSON patchers and checks what each one reports through its attributes, its file
 * identity, its parameters and the symbols bound while it is made. Most tests are tables: a row's
 * text is wrapped into an outer dictionary, a fresh patcher is made from it, one attribute is read
 * back as text and the patcher is freed, so that no row sees another row's values. Other tests
 * paste a dictionary into an existing patcher, or write a patcher back out and look into the
 * result. The last test works on symbol bindings shared by the whole program and puts them back
 * when it ends.
 */
#include <cmath>
#include <string>

#include "data/jsonreader.h"
#include "zov/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

// Takes the keys and values without the braces around them, so a row can join several keys with
// commas. The caller owns the patcher and frees it with object_free.
t_jpatcher *fromInner(const std::string &inner) { return zovtest::patcherFromJson("{\"patcher\": {" + inner + "}}"); }

// Turns an attribute of any length into one text, with a single space between atoms, so that
// numbers, lists and symbols can share one column of expected texts. An attribute without atoms
// gives an empty text.
std::string attrText(t_jpatcher *p, const char *attribute)
{
    zov::OwnedAtoms values;
    object_attr_getvalueof(p, gensym(attribute), &values.count, &values.atoms);
    std::string text;
    for (long i = 0; i < values.count; ++i) {
        if (i)
            text += " ";
        const t_atom *a = values.atoms + i;
        // Symbols go in as they are; any other atom is read as a float and printed with "%g". A
        // long 300 and a float 300.0 therefore both give "300", and rounding to six digits hides
        // the small error in a value such as 0.1.
        if (atom_gettype(a) == ATOM_SYMBOL) {
            text += atom_getsym(a)->s_name;
        } else {
            // "%g" with its default precision needs far fewer than 64 characters, even for the
            // longest exponent, as in "-1.23457e+308".
            char number[64];
            std::snprintf(number, sizeof number, "%g", atom_getfloat(a));
            text += number;
        }
    }
    return text;
}

TEST_F(PatcherTest, KeysOfTheDictionarySetTheirAttributes)
{
    struct Case {
        const char *json;
        const char *attribute;
        const char *expected;
    };
    // Some values do not come back as written. The grid keys hold the attribute plus one, so 1
    // reads as 0 and 2 reads as 1. A colour of three numbers gets an alpha of 1, and a grid size
    // of three numbers is refused for the default 15 15. An "openrect" without a size keeps its
    // position and takes 640 by 480, yet with [10, 0, 0, 0] the position is given up too.
    const Case cases[] = {
        {"\"rect\": [10, 20, 300, 200]", "rect", "10 20 300 200"},
        {"\"bgcolor\": [0.1, 0.2, 0.3, 0.5]", "locked_bgcolor", "0.1 0.2 0.3 0.5"},
        {"\"editing_bgcolor\": [0.4, 0.5, 0.6]", "editing_bgcolor", "0.4 0.5 0.6 1"},
        {"\"default_fontname\": \"Helvetica\"", "fontname", "Helvetica"},
        {"\"default_fontface\": 2", "fontface", "2"},
        {"\"fileversion\": 1, \"default_fontsize\": 14.0", "fontsize", "14"},
        {"\"fileversion\": 0, \"default_fontsize\": 12.0", "fontsize", "12"},
        {"\"gridonopen\": 1", "gridonopen", "0"},
        {"\"gridonopen\": 2", "gridonopen", "1"},
        {"\"gridsnaponopen\": 2", "gridsnaponopen", "1"},
        {"\"gridsize\": [8.0, 12.0]", "gridsize", "8 12"},
        {"\"gridsize\": [8.0, 12.0, 4.0]", "gridsize", "15 15"},
        {"\"openrect\": [0, 0, 800, 600]", "defrect", "0 0 800 600"},
        {"\"openrect\": [10, 20, 0, 0]", "defrect", "10 20 640 480"},
        {"\"openrect\": [10, 0, 0, 0]", "defrect", "0 0 640 480"},
        {"\"boxanimatetime\": 300", "boxanimatetime", "300"},
        {"\"toolbarvisible\": 0", "toolbarvisible", "0"},
        {"\"lefttoolbarpinned\": 2", "lefttoolbarpinned", "2"},
        {"\"enablevscroll\": 0", "enablevscroll", "0"},
        {"\"devicewidth\": 320.0", "devicewidth", "320"},
        {"\"description\": \"a synth\"", "description", "a synth"},
        {"\"tags\": \"bass\"", "tags", "bass"},
        {"\"title\": \"Main\"", "title", "Main"},
        {"\"classnamespace\": \"dsp.ulk\"", "filetype", "uDSP"},
        {"\"workspacedisabled\": 1", "workspacedisabled", "1"},
        {"\"globalpatchername\": \"loaded\"", "globalpatchername", "loaded"},
        {"\"fileversion\": 0", "fileversion", "1"},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = fromInner(c.json);
        // Stops the test here, because the lines below would otherwise read through a null
        // patcher; the JSON is printed to name the failing row.
        ASSERT_NE(p, nullptr) << c.json;
        EXPECT_EQ(attrText(p, c.attribute), c.expected) << c.json;
        object_free(p);
    }
}

/* Documents show the editing toolbars without naming them; the program's windows name their
   set in the attributes they are made with, and files never keep it. */
TEST_F(PatcherTest, APatcherNamingNoToolbarSetTakesTheDocumentsOne)
{
    struct Case {
        const char *attributes; /* as the program's windows write them */
        const char *set;
    };
    // The attribute left out gives the documents' set, while an empty name or a 0 gives the empty
    // set, so "not named" and "named as nothing" must stay apart. Where two words follow, the
    // first one is the set.
    const Case cases[] = {
        {"@title plain", "patchereditor"},
        {"@toolbarid \"\"", ""},
        {"@toolbarid 0", ""},
        {"@toolbarid inspectorwindow inspector", "inspectorwindow"}, /* the inspectors add their kind */
        {"@toolbarid zovwindow", "zovwindow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        // The row goes through "%s" and not in as the format itself, so a percent sign in a row
        // would stay plain text.
        t_dictionary *d = dictionary_sprintf("%s", c.attributes);
        ASSERT_NE(d, nullptr);
        t_jpatcher *p = zovtest::newPatcherFrom(d);
        // The dictionary still belongs to the test after the patcher is made from it. It is freed
        // before the checks, so they show what the patcher itself has kept.
        object_free(d);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(object_attr_getsym(p, gensym("toolbarid"))->s_name, c.set);
        // Searches the whole saved text for the word, so the key fails the check even when written
        // with an empty value.
        EXPECT_EQ(zovtest::savedText(p).find("toolbarid"), std::string::npos);
        object_free(p);
    }
    t_jpatcher *p = zovtest::patcherFromJson(R"({"patcher": {"boxes": []}})");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_attr_getsym(p, gensym("toolbarid")), gensym("patchereditor")) << "a file naming no set";
    object_free(p);
}

TEST_F(PatcherTest, BadValuesLeaveTheDefault)
{
    struct Case {
        const char *json;
        const char *attribute;
        const char *expected;
    };
    // Each row expects the attribute's default. The values fail by type, by length or by range:
    // one bad atom spoils the whole "rect", 1e999 is beyond a double, and -9223372036854775808 is
    // the lowest 64-bit integer, whose negative does not fit in 64 bits. In the "vol" row the
    // unusable path id also makes the loader drop the file name next to it.
    const Case cases[] = {
        {"\"rect\": \"wide\"", "rect", "0 0 640 480"},
        {"\"rect\": [10, 20, 30]", "rect", "0 0 640 480"},
        {"\"rect\": [10, 20, 30, 1e300]", "rect", "0 0 640 480"},
        {"\"rect\": [10, 20, 30, -9223372036854775808]", "rect", "0 0 640 480"},
        {"\"boxanimatetime\": -9223372036854775808", "boxanimatetime", "200"},
        {"\"rect\": [10, \"a\", 30, 40]", "rect", "0 0 640 480"},
        {"\"default_fontsize\": \"big\"", "fontsize", "12"},
        {"\"default_fontsize\": 1e999", "fontsize", "12"},
        {"\"default_fontname\": 12", "fontname", "Arial"},
        {"\"boxanimatetime\": [1, 2]", "boxanimatetime", "200"},
        {"\"gridsize\": [\"a\", \"b\"]", "gridsize", "15 15"},
        {"\"bgcolor\": {\"r\": 1}", "locked_bgcolor", "0.88 0.88 0.86 1"},
        {"\"vol\": 99999999, \"filename\": \"x.json\"", "filename", ""},
        {"\"gridonopen\": \"yes\"", "gridonopen", "0"},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = fromInner(c.json);
        ASSERT_NE(p, nullptr) << c.json;
        EXPECT_EQ(attrText(p, c.attribute), c.expected) << c.json;
        object_free(p);
    }
}

// Walks through four inputs: no dictionary answers 1, one without a version 0, one with the
// fallback version 0, and one with the running version 1.
TEST_F(PatcherTest, ModernInterfaceAnswerFollowsThePastedDictionary)
{
    EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 1) << "nothing pasted";
    t_dictionary *without = dictionary_new();
    EXPECT_EQ(jpatcher_dictionary_modernui(without), 0);
    t_dictionary *fallback = jpatcher_fallback_version();
    // Once appended, the fallback record is part of the outer dictionary, so the end of the test
    // frees the outer one only.
    dictionary_appenddictionary(without, gensym("appversion"), reinterpret_cast<t_object *>(fallback));
    EXPECT_EQ(jpatcher_dictionary_modernui(without), 0) << "the fallback record has no modernui";
    t_dictionary *modern = dictionary_new();
    jpatcher_appendappversiontodictionary(modern);
    EXPECT_EQ(jpatcher_dictionary_modernui(modern), 1);
    object_free(without);
    object_free(modern);
}

TEST_F(PatcherTest, PasteAddsTheFallbackVersionSeenWhileBoxesAreMade)
{
    // The paste writes into the dictionary it is given. The test keeps hold of it, looks for the
    // added version there and frees it at the end.
    t_dictionary *outer = dictionary_fromjson("{\"patcher\": {\"boxes\": []}}");
    t_jpatcher *p = zovtest::newPatcher();
    ASSERT_EQ(jpatcher_pastefromdictionary(p, outer), ZOV_ERR_NONE);
    t_object *appversion = nullptr;
    ASSERT_EQ(dictionary_getdictionary(zovtest::innerOf(outer), gensym("appversion"), &appversion), ZOV_ERR_NONE);
    // Zero and null differ from the expected 5 and "x86", so a lookup that stores nothing fails
    // the checks below.
    t_atom_long major = 0;
    t_symbol *architecture = nullptr;
    dictionary_getlong(reinterpret_cast<t_dictionary *>(appversion), gensym("major"), &major);
    dictionary_getsym(reinterpret_cast<t_dictionary *>(appversion), gensym("architecture"), &architecture);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(architecture, gensym("x86"));
    EXPECT_EQ(gensym("#PD")->s_thing, nullptr) << "the binding is restored";
    object_free(p);
    object_free(outer);
}

TEST_F(PatcherTest, ParametersAreRestoredBeforeBoxesAndWrittenBack)
{
    // The arguments count from "#0", so "#0" would be 3 and "#1" is 7. The replaced value is what
    // must appear when the patcher is written, not the text "#1".
    t_jpatcher *p =
        fromInner("\"arguments\": [3, 7], \"parameters\": {\"gain\": [\"#1\", 0.5], \"parameterbanks\": {}}");
    ASSERT_NE(p, nullptr);
    t_object *hub = parameter_get_hub_for_patcher(&p->ob, 0);
    ASSERT_NE(hub, nullptr);
    t_dictionary *written = zovtest::writtenDictionary(p);
    t_object *parameters = nullptr;
    ASSERT_EQ(dictionary_getdictionary(zovtest::innerOf(written), gensym("parameters"), &parameters), ZOV_ERR_NONE);
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(parameters), gensym("gain"), &argc, &argv),
              ZOV_ERR_NONE);
    // Both atoms of the list must survive; the count is also checked before argv is read.
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(atom_getlong(argv), 7) << "\"#1\" takes the argument after \"#0\"";
    object_free(written);
    object_free(p);

    t_jpatcher *plain = fromInner("\"rect\": [0, 0, 10, 10]");
    EXPECT_EQ(parameter_get_hub_for_patcher(&plain->ob, 0), nullptr) << "no parameters, no hub";
    object_free(plain);
}

TEST_F(PatcherTest, FileIdentityComesFromTheDictionary)
{
    // The name is the file name without its suffix, and the path id is kept as given, negative or
    // not.
    t_jpatcher *p = fromInner("\"filename\": \"synth.json\", \"vol\": -3");
    EXPECT_EQ(jpatcher_get_filename(p), gensym("synth.json"));
    EXPECT_EQ(jpatcher_get_name(p), gensym("synth"));
    EXPECT_EQ(p->vol, -3);
    object_free(p);
    t_jpatcher *q = fromInner("\"vol\": -3");
    EXPECT_EQ(jpatcher_get_name(q), gensym("")) << "without a file name only the path id is set";
    EXPECT_EQ(q->vol, -3);
    object_free(q);
}

TEST_F(PatcherTest, LoadingQueuesThePatcherAndRestoresTheBindings)
{
    // Remembered for two uses: loading must leave the symbol with this same value, and the last
    // line puts it back.
    void *before = gensym("#P")->s_thing;
    t_jpatcher *p = fromInner("\"title\": \"t\"");
    EXPECT_EQ(gensym("#P")->s_thing, before);
    t_object *next = nullptr;
    // The newest patcher is the head of the queue and points at the one queued before it.
    t_jpatcher *q = zovtest::newPatcher();
    jpatcher_getnextloadbang(q, &next);
    EXPECT_EQ(next, &p->ob);
    object_free(q);
    object_free(p);

    // The older form passes plain numbers instead of a dictionary. The first four are the window
    // rectangle, left, top, width and height, and come back unchanged through "defrect".
    t_atom numbers[6] = {zov::floatAtom(5), zov::floatAtom(6), zov::floatAtom(100), zov::floatAtom(50),
                         zov::longAtom(0), zov::longAtom(0)};
    auto *old = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, numbers));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(gensym("#P")->s_thing, old) << "the numeric form stays bound until the old text form pops it";
    EXPECT_EQ(attrText(old, "defrect"), "5 6 100 50");
    EXPECT_EQ(jpatcher_get_locked(old), 0);
    object_free(old);
    // Freeing the bound patcher must clear the symbol, or it would go on pointing at freed memory.
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    // The numeric form has replaced the binding and the free has emptied it, so the earlier value
    // is put back for whatever runs next.
    gensym("#P")->s_thing = before;
}

} // namespace
