/* A save writes the document as it makes it, box by box; its text must be the text of the
   patcher dictionary jpatcher_appendtodictionary makes, written by the JSON writer, byte for
   byte, including when a neighbour's writer adds a key the patcher itself writes. */
#include <string>

#include "cordpatchers.h"
#include "cordtest.h"
#include "data/jsonwriter.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

using zovtest::CordTest;

/* The text of the dictionary the patcher writes into, through the writer alone. */
std::string dictionaryText(t_jpatcher *p)
{
    // The text is copied into a std::string before the writer and the dictionary are freed, so the
    // result outlives both. The caller keeps the patcher.
    t_dictionary *outer = zovtest::writtenDictionary(p);
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, outer);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // A null handle or an empty one gives "", since a std::string must not be built from a null
    // pointer.
    std::string text = h && *h ? *h : "";
    object_free(w);
    object_free(outer);
    return text;
}

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string withSubpatcher()
{
    // The box with a patcher inside stands between two plain ones, and the inner patcher uses
    // obj-1 and obj-2 again, so the writer must go down a level and come back in the middle of the
    // outer boxes. Only the outer patcher is given a title, which the definer test below counts
    // on.
    return R"({"patcher": {"fileversion": 1, "title": "outer", "toolbaradditions": ["a", "b"], "boxes": [
        {"box": {"zovclass": "cordtestbox", "id": "obj-1", "patching_rect": [10.0, 10.0, 40.0, 20.0]}},
        {"box": {"zovclass": "newobj", "id": "obj-2", "text": "p inner", "patching_rect": [10.0, 60.0, 60.0, 22.0],
                 "patcher": {"fileversion": 1, "boxes": [
                     {"box": {"zovclass": "cordtestbox", "id": "obj-1", "patching_rect": [5.0, 5.0, 40.0, 20.0]}},
                     {"box": {"zovclass": "cordtestbox", "id": "obj-2", "patching_rect": [5.0, 50.0, 40.0, 20.0]}}],
                   "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}}},
        {"box": {"zovclass": "cordtestbox", "id": "obj-3", "patching_rect": [90.0, 10.0, 40.0, 20.0]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 1]}},
                {"patchline": {"source": ["obj-3", 1], "destination": ["obj-1", 0]}}],
      "dependencies": [{"name": "x.js", "type": "TEXT"}],
      "styles": [{"name": "s", "parentstyle": "", "multi": 0, "default": {"fontsize": [20.0]}}]}})";
}

TEST_F(CordTest, SavedTextIsTheWriterTextOfThePatcherDictionary)
{
    zovtest::GeneratedPatcher decorated;
    decorated.decorate = true;
    decorated.boxClass = "cordtestbox";
    decorated.boxes = 30;
    decorated.cords = 45;
    // The cases run from a patcher with no keys, through a generated one with 30 boxes and 45
    // cords, to nested and fixture patchers.
    const std::string cases[] = {R"({"patcher": {}})", zovtest::generatedPatcherText(decorated), withSubpatcher(),
                                 zovtest::fixtureText("everykey.json"), zovtest::fixtureText("styles.json"),
                                 zovtest::fixtureText("standins.json")};
    for (const std::string &text : cases) {
        t_jpatcher *p = zovtest::patcherFromJson(text);
        ASSERT_NE(p, nullptr) << text.substr(0, 80);
        // The save runs first and the dictionary is made from the same patcher afterwards, so a
        // save that changed what the patcher writes would show as a difference.
        const std::string saved = zovtest::savedText(p);
        // Checked apart from the comparison, because dictionaryText answers "" when it gets no
        // output and two empty texts would be equal.
        EXPECT_FALSE(saved.empty());
        EXPECT_EQ(saved, dictionaryText(p)) << text.substr(0, 80);
        object_free(p);
    }
}

/* An attribute definer of the patcher that writes a key the patcher writes before its boxes. */
t_class *g_definer = nullptr;
struct Definer {
    t_object ob;
};
// The loaded title is "outer", so the value "defined" in the text proves that this method ran and
// replaced it.
void definerSave(Definer *, t_jpatcher *, t_dictionary *d) { dictionary_appendsym(d, gensym("title"), gensym("defined")); }

TEST_F(CordTest, AKeyAddedAfterTheCordsThatThePatcherWroteBeforeIsWrittenOnceInItsPlace)
{
    // The class is kept in g_definer and registered once in the process, so a repeated run of the
    // test uses it again.
    if (!g_definer) {
        g_definer = class_new("savetextdefiner", nullptr, nullptr, sizeof(Definer), nullptr, 0);
        class_addmethod(g_definer, zov::asMethod(&definerSave), "saveattributes", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_definer);
    }
    t_jpatcher *p = zovtest::patcherFromJson(withSubpatcher());
    ASSERT_NE(p, nullptr);
    auto *definer = static_cast<t_object *>(object_alloc(g_definer));
    // The patcher finds its definer under this key, so it must be stored before the first save.
    ASSERT_EQ(object_obex_store(p, gensym("##attributedefiner##"), definer), ZOV_ERR_NONE);
    const std::string saved = zovtest::savedText(p);
    EXPECT_EQ(saved, dictionaryText(p));
    EXPECT_EQ(occurrences(saved, "\"title\" : \"defined\""), 1u);
    // Counts the key whatever its value, which would catch an "outer" title left beside the new
    // one.
    EXPECT_EQ(occurrences(saved, "\"title\""), 1u);
    // The replaced title must keep its early place rather than move behind the boxes, where the
    // definer's write happens.
    EXPECT_LT(saved.find("\"title\""), saved.find("\"boxes\""));
    object_free(p);
}

} // namespace
