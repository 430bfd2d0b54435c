/* A patcher's local styles and its own style colours in its dictionary: read into the style
   model, written back from it, renamed on a clashing paste. */
#include <string>
#include <vector>

#include "patchertest.h"
#include "box/style.h"
#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"

namespace {

using zovtest::PatcherTest;

// The style and attribute calls take a t_object, and a patcher begins with one.
t_object *ob(t_jpatcher *p) { return reinterpret_cast<t_object *>(p); }

std::string stylesPatcherJson(const std::string &keys)
{
    // The keys are put in right behind "lines", so a text that isn't empty has to start with a
    // comma. A key given again here, such as "boxes", comes after the empty one.
    return R"({"patcher": {"fileversion": 1, "rect": [0, 0, 640, 480], "boxes": [], "lines": [])" + keys + "}}";
}

std::vector<std::string> styleNames(t_jpatcher *p)
{
    long count = 0;
    t_symbol **names = nullptr;
    style_getnames(ob(p), &count, &names);
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(names[i]->s_name);
    // The array of names is handed to the caller, who frees it. The names are copied first, and
    // with a count of 0 there is no array to free.
    if (count > 0)
        sysmem_freeptr(names);
    return out;
}

t_symbol *styleOfBox(t_jpatcher *p, const char *id)
{
    t_object *box = jpatcher_getboxfromid(p, gensym(id));
    // A missing box gives null, so a comparison with a style name fails in the test instead of
    // crashing.
    return box ? object_attr_getsym(box, gensym("style")) : nullptr;
}

std::vector<double> colour(t_object *o, const char *attr)
{
    // The values start at -1, which no colour here uses, so a read that fills in nothing can't
    // pass for black.
    double v[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, gensym(attr), 4, v);
    return {v[0], v[1], v[2], v[3]};
}

TEST_F(PatcherTest, ANewPatcherWritesNoStylesAndNoStyleColours)
{
    t_jpatcher *p = zovtest::newPatcher();
    const std::string text = zovtest::savedText(p);
    // The opening quote keeps "color" from matching inside a longer key such as "bgcolor". The
    // last entry has no closing quote, so it catches every key that starts with bgfillcolor_.
    for (const char *key : {"\"styles\"", "\"default_bgcolor\"", "\"color\"", "\"elementcolor\"", "\"accentcolor\"",
                            "\"selectioncolor\"", "\"textcolor\"", "\"textcolor_inverse\"", "\"patchlinecolor\"",
                            "\"clearcolor\"", "\"bgfillcolor_"})
        EXPECT_EQ(text.find(key), std::string::npos) << key << "\n" << text;
    object_free(p);
}

TEST_F(PatcherTest, LoadedStylesAndColoursAreTheModelsAndAreWrittenFromIt)
{
    t_jpatcher *p = zovtest::patcherFromJson(stylesPatcherJson(R"(,
        "styles": [{"name": "dark", "default": {"bgcolor": [0.1, 0.1, 0.1, 1.0]}, "parentstyle": "", "multi": 0}],
        "accentcolor": [0.5, 0.5, 0.5, 1.0],
        "bgfillcolor_type": "gradient", "bgfillcolor_color1": [0.1, 0.2, 0.3, 1.0])"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(styleNames(p), std::vector<std::string>{"dark"});
    t_style *dark = style_lookup(ob(p), gensym("dark"));
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(colour(&dark->ob, "bgcolor"), (std::vector<double>{0.1, 0.1, 0.1, 1.0}));
    // 0 means the patcher has a value of its own and 1 that the value comes from elsewhere. The
    // file gives no elementcolor, so that one below stays inherited.
    EXPECT_EQ(object_attr_getinherited(ob(p), gensym("accentcolor")), 0);
    EXPECT_EQ(colour(ob(p), "accentcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1.0}));
    // The file spreads this colour over several keys, bgfillcolor_type and bgfillcolor_color1, and
    // they are read into the one attribute bgfillcolor.
    EXPECT_EQ(object_attr_getinherited(ob(p), gensym("bgfillcolor")), 0);
    EXPECT_EQ(object_attr_getinherited(ob(p), gensym("elementcolor")), 1);

    // A style added to the model is written with the others, in name order.
    t_dictionary *more = dictionary_fromjson(R"({"name": "airy", "default": {"fontsize": 10.0}})");
    ASSERT_NE(more, nullptr);
    // The style is merged after loading, so its presence in the saved text shows that the styles
    // are written from the model and not from the dictionary that was read.
    style_mergetopatcher(ob(p), more, nullptr);
    object_free(more);
    const std::string text = zovtest::savedText(p);
    const size_t styles = text.find("\"styles\"");
    ASSERT_NE(styles, std::string::npos) << text;
    // Both searches start at the "styles" key. The style added last has to come first, since
    // "airy" sorts before "dark"; if it were missing, npos would fail the check.
    EXPECT_LT(text.find("\"airy\"", styles), text.find("\"dark\"", styles)) << text;
    EXPECT_EQ(text.find("\"elementcolor\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"bgfillcolor_color1\" : [ 0.1, 0.2, 0.3, 1.0 ]"), std::string::npos) << text;
    object_free(p);
}

TEST_F(PatcherTest, AStyleColourInTheFileStaysThePatchersOwnEvenWhenItEqualsTheInheritedOne)
{
    // The global style's selection colour, written as the patcher's own.
    const std::string global = "[ 0.815686274509804, 0.858823529411765, 0.349019607843137, 1.0 ]";
    const std::string other = "[ 0.25, 0.5, 0.75, 1.0 ]";
    // The first value equals the inherited one and the second differs. Both must stay the
    // patcher's own, so equality alone may not decide what is written.
    for (const std::string &value : {global, other}) {
        t_jpatcher *p = zovtest::patcherFromJson(stylesPatcherJson(",\"selectioncolor\": " + value));
        ASSERT_NE(p, nullptr) << value;
        EXPECT_EQ(object_attr_getinherited(ob(p), gensym("selectioncolor")), 0) << value;
        const std::string once = zovtest::savedText(p);
        EXPECT_NE(once.find("\"selectioncolor\" : "), std::string::npos) << once;
        t_jpatcher *q = zovtest::patcherFromJson(once);
        ASSERT_NE(q, nullptr);
        // The saved text is loaded and saved again, and any change in the second text means that
        // the first lost or altered something.
        EXPECT_EQ(zovtest::savedText(q), once);
        object_free(q);
        object_free(p);
    }
}

TEST_F(PatcherTest, PastingAClashingStyleRenamesItForThePastedBoxesOnly)
{
    // The helper already writes an empty "boxes", so the key appears twice in this text. The check
    // on obj-1 below holds only if the later one is used.
    t_jpatcher *p = zovtest::patcherFromJson(stylesPatcherJson(R"(,
        "styles": [{"name": "s", "default": {"color": [1.0, 0.0, 0.0, 1.0]}}],
        "boxes": [{"box": {"zovclass": "newobj", "id": "obj-1", "patching_rect": [0, 0, 50, 22], "text": "",
                           "style": "s"}}])"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(styleOfBox(p, "obj-1"), gensym("s"));

    // The first pasted box clashes in both id and style name, and its style has a different
    // colour. The second has a free id and a style that the paste doesn't define.
    t_dictionary *paste = dictionary_fromjson(R"({"patcher": {
        "styles": [{"name": "s", "default": {"color": [0.0, 1.0, 0.0, 1.0]}}],
        "boxes": [{"box": {"zovclass": "newobj", "id": "obj-1", "patching_rect": [0, 40, 50, 22], "text": "",
                           "style": "s", "fontsize": 9.0}},
                  {"box": {"zovclass": "newobj", "id": "obj-9", "patching_rect": [0, 80, 50, 22], "text": "",
                           "style": "other"}}]}})");
    ASSERT_NE(paste, nullptr);
    jpatcher_pastefromdictionary(p, paste);
    object_free(paste);
    // The patcher's red "s" stays, and the pasted green one is added under the next free name,
    // "s-1".
    EXPECT_EQ(styleNames(p), (std::vector<std::string>{"s", "s-1"}));
    EXPECT_EQ(styleOfBox(p, "obj-1"), gensym("s")) << "the box already there keeps its style";
    // obj-1 was taken, so the pasted box got the id obj-2, and its style must be looked up there.
    EXPECT_EQ(styleOfBox(p, "obj-2"), gensym("s-1")) << "the pasted box follows the renamed style";
    // The paste doesn't rename "other", so the name stays as it was, even though no such style is
    // defined here.
    EXPECT_EQ(styleOfBox(p, "obj-9"), gensym("other"));
    t_object *pasted = jpatcher_getboxfromid(p, gensym("obj-2"));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(object_attr_getinherited(pasted, gensym("fontsize")), 0) << "its own values stay its own";
    EXPECT_EQ(object_attr_getfloat(pasted, gensym("fontsize")), 9.0);
    // The symbol is a marker: the lookup leaves it alone when it finds no rename, so a changed
    // value would mean that the last paste's renames are still there.
    t_symbol *renamed = gensym("untouched");
    style_lookuprename(ob(p), gensym("s"), &renamed);
    EXPECT_EQ(renamed, gensym("untouched")) << "the renames last one paste";

    // A style equal to one the patcher has adds nothing.
    t_dictionary *same = dictionary_fromjson(
        R"({"patcher": {"styles": [{"name": "s", "default": {"color": [1.0, 0.0, 0.0, 1.0]}}]}})");
    // The name clashes again, but the colour is the same red, so no "s-2" may appear.
    jpatcher_pastefromdictionary(p, same);
    object_free(same);
    EXPECT_EQ(styleNames(p), (std::vector<std::string>{"s", "s-1"}));
    object_free(p);
}

TEST_F(PatcherTest, BadStylesEntriesAreSkippedOrMerged)
{
    // The number 3 and the text "x" are not dictionaries and are skipped. The entry without a
    // name, "ring" and the entry named 5 are kept, which gives the three styles counted below.
    t_jpatcher *p = zovtest::patcherFromJson(stylesPatcherJson(R"(,
        "styles": [3, "x", {"default": {"color": [0.0, 0.0, 0.0]}}, {"name": "ring", "parentstyle": "ring"},
                   {"name": 5, "multi": "many"}],
        "default_bgcolor": [1.0, 1.0], "clearcolor": "none")"));
    ASSERT_NE(p, nullptr);
    // Two entries without a usable name took unique names; the ring ends its own lookups.
    EXPECT_EQ(styleNames(p).size(), 3u);
    // Two numbers don't make a colour, so default_bgcolor is not taken over and bgcolor stays
    // inherited. The text given for clearcolor is turned down in the same way.
    EXPECT_EQ(object_attr_getinherited(ob(p), gensym("bgcolor")), 1);
    EXPECT_EQ(object_attr_getinherited(ob(p), gensym("clearcolor")), 1);
    // Saving must also get through the style that names itself as its parent and still give a
    // text.
    EXPECT_FALSE(zovtest::savedText(p).empty());
    object_free(p);
}

} // namespace
