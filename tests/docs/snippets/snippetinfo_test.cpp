/* The snippet info of a patcher's boxes: the kinds found as tags in their order, the class
   names without repeats, the code-generation type, the description of the boxes' extent, the
   default name, the entries kept and the ones always renewed, and the picture. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/snippets/snippetinfo.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "snippettest.h"
#include "zov/jbox.h"
#include "zov/jgraphics.h"
#include "zov/patcher.h"

namespace zovtest {
namespace {

/* An object of a class named for a kind rule; "ulk" holds an object when set. */
struct Kinded {
    // The header stays the first field, so that one address serves both as the t_object the kernel
    // hands out and as the Kinded the tests cast it back to.
    t_object ob;
    t_object *ulk;
};
// Every class registered here, searched by kindedNew. Being non-empty also tells the suite set-up
// that the registration has been done in this process.
std::vector<t_class *> g_kinded;

// One constructor serves all the kinded classes: the symbol it gets is the class name asked for,
// which picks the class to allocate from. Names are interned symbols, so comparing pointers is
// enough. A name not in g_kinded makes no object.
void *kindedNew(t_symbol *s, long, t_atom *)
{
    for (t_class *c : g_kinded)
        if (class_nameget(c) == s)
            return object_alloc(c);
    return nullptr;
}
void portDeleted(t_object *) {}

// Registers a class for boxes under the given name. With ports it also answers "outportdeleted",
// which is all that sets "testportwatch" apart from "testplain" besides the name; the first test
// expects "midi" for the one and no tag for the other.
void registerKinded(const char *name, bool ports = false)
{
    t_class *c = class_new(name, zov::asMethod(&kindedNew), nullptr, sizeof(Kinded), nullptr, ATOM_VARLIST, 0);
    // The attribute reads and writes the field in place by its offset, so a test can set
    // Kinded::ulk directly and the attribute shows it.
    class_addattr(c, attr_offset_new("ulk", gensym("object"), 0, nullptr, nullptr, offsetof(Kinded, ulk)));
    if (ports)
        class_addmethod(c, zov::asMethod(&portDeleted), "outportdeleted", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_kinded.push_back(c);
}

class SnippetInfo : public SnippetTest {
protected:
    static void SetUpTestSuite()
    {
        SnippetTest::SetUpTestSuite();
        // Registered classes outlive the suite, so a second run of this set-up in one process must
        // not register the same names again.
        if (!g_kinded.empty())
            return;
        for (const char *name : {"vor.gl.testshape", "vor.testmovie", "uvra.testdevice", "jstest", "zvjtest",
                                 "testnoise~", "testmidiparse", "testplain"})
            registerKinded(name);
        registerKinded("testportwatch", true);
    }
    // Makes an object box whose text is the class name, 60 wide and 22 high at (x, y). The extents
    // expected in the tests below are worked out from that size.
    t_object *box(const std::string &cls, double x, double y)
    {
        return reinterpret_cast<t_object *>(make(R"({"zovclass": "newobj", "text": ")" + cls +
                                                 R"(", "patching_rect": [)" + std::to_string(x) + ", " +
                                                 std::to_string(y) + ", 60, 22]}"));
    }
    static std::string text(t_dictionary *d, const char *key)
    {
        // Absent entries and null strings get texts of their own, so an expectation can tell a
        // missing key from an empty value.
        const char *t = nullptr;
        if (dictionary_getstring(d, gensym(key), &t) != ZOV_ERR_NONE)
            return "<absent>";
        return t ? t : "<null>";
    }
    /* The info of the boxes (all of the patcher's when empty), without a view. */
    t_dictionary *infoOf(t_dictionary *info = nullptr, const std::vector<t_object *> &boxes = {})
    {
        if (!info)
            info = dictionary_new();
        std::vector<t_atom> atoms(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&atoms[i], boxes[i]);
        // No boxes are passed as a count of 0 with a null array, which asks for the whole patcher.
        // The view is null in each call made here.
        EXPECT_EQ(jpatcher_getsnippetinfo(reinterpret_cast<t_object *>(patcher), nullptr, info,
                                          static_cast<long>(atoms.size()), atoms.empty() ? nullptr : atoms.data()),
                  0);
        // The fixture takes over the dictionary, even one the caller made, and frees it in
        // TearDown. A test must neither free it nor pass the same one twice.
        infos_.push_back(info);
        return info;
    }
    static std::pair<int, int> pictureSize(const std::string &base64)
    {
        t_jsurface *s = jgraphics_image_surface_create_from_base64(base64.c_str(), base64.size());
        // A text that does not decode to a picture gives 0 by 0, which no expected size matches.
        if (!s)
            return {0, 0};
        std::pair<int, int> size{jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_height(s)};
        jgraphics_surface_destroy(s);
        return size;
    }
    /* Empties the patcher for the next case, in the box name space. */
    void clearBoxes()
    {
        // Asks for the first box anew after each deletion, since the one just deleted cannot lead
        // to the next.
        while (t_object *b = jpatcher_get_firstobject(patcher))
            jpatcher_deleteobj(patcher, b);
        // The code-generation test leaves other name spaces behind, and the kinded classes are
        // registered under "box", so the next case could not make its boxes without this.
        object_attr_setsym(patcher, gensym("classnamespace"), gensym("box"));
    }
    void TearDown() override
    {
        for (t_dictionary *d : infos_)
            object_free(d);
        SnippetTest::TearDown();
    }
    std::vector<t_dictionary *> infos_;
};

// The third case lists its audio box first, yet "audio" comes fourth among the tags, while the
// objects keep the order given. The fourth names "testportwatch" twice and expects it once.
TEST_F(SnippetInfo, TagsFollowTheKindOrderAndObjectsTheBoxOrder)
{
    struct Case {
        std::vector<std::string> classes;
        const char *tags, *objects;
    } cases[] = {
        {{"vor.testmovie", "vor.gl.testshape"}, "video, opengl", "vor.testmovie, vor.gl.testshape"},
        {{"testnoise~"}, "audio", "testnoise~"},
        {{"testnoise~", "jstest", "testmidiparse", "zvjtest", "uvra.testdevice"}, "midi, javascript, java, audio, z4u",
         "testnoise~, jstest, testmidiparse, zvjtest, uvra.testdevice"},
        {{"testportwatch", "testplain", "testportwatch"}, "midi", "testportwatch, testplain"},
        {{"testplain"}, "", "testplain"},
        {{}, "", ""},
    };
    for (const Case &c : cases) {
        clearBoxes();
        // The step of 70 leaves a gap of 10 between boxes 60 wide: they start at 80, 150, 220 and
        // so on.
        double x = 10;
        std::vector<t_object *> boxes;
        for (const std::string &cls : c.classes) {
            boxes.push_back(box(cls, x += 70, 10));
            ASSERT_TRUE(boxes.back()) << cls;
        }
        t_dictionary *info = infoOf(nullptr, boxes);
        EXPECT_EQ(text(info, "tags"), c.tags) << c.objects;
        EXPECT_EQ(text(info, "objects"), c.objects);
        // A patcher in the "box" name space is no code-generation patcher, so no type is written.
        EXPECT_FALSE(dictionary_hasentry(info, gensym("type")));
    }
}

// The type follows the patcher's name space, with "ulkpatcher" for one that is neither "dsp.ulk"
// nor "vor.ulk". The "ulk" tag comes separately from a box whose attribute holds an object, and so
// appears in the "box" space too, without a type.
TEST_F(SnippetInfo, CodeGenerationPatchersCarryTheirTypeInTypeAndTags)
{
    struct Case {
        const char *space;
        bool ulk;
        const char *type, *tags;
    } cases[] = {
        {"dsp.ulk", true, "ulkaudio", "ulk, ulkaudio"},
        {"dsp.ulk", false, "ulkaudio", "ulkaudio"},
        {"vor.ulk", false, "ulkvorlen", "ulkvorlen"},
        {"other.ns", false, "ulkpatcher", "ulkpatcher"},
        {"box", true, "<absent>", "ulk"},
    };
    for (const Case &c : cases) {
        clearBoxes();
        t_object *b = box("testplain", 10, 10);
        ASSERT_TRUE(b);
        // The cast to Kinded below holds only if the box really contains a "testplain".
        ASSERT_EQ(object_classname(jbox_get_object(b)), gensym("testplain"));
        // The box is made first: its class is registered for boxes only.
        object_attr_setsym(patcher, gensym("classnamespace"), gensym(c.space));
        if (c.ulk)
            reinterpret_cast<Kinded *>(jbox_get_object(b))->ulk = b;
        t_dictionary *info = dictionary_new();
        // A type left from before must be replaced, or removed when the patcher has none: the last
        // case expects the entry to be absent.
        dictionary_appendstring(info, gensym("type"), "stale");
        infoOf(info);
        EXPECT_EQ(text(info, "type"), c.type) << c.space;
        EXPECT_EQ(text(info, "tags"), c.tags) << c.space;
    }
}

// The extent is that of the rectangle round all the boxes, with fractions dropped. In the second
// case the right edge is 100.5 + 60 = 160.5, less 10 gives 150.5, so 150; the bottom is 70.7 + 22
// = 92.7, less 20 gives 72.7, so 72.
TEST_F(SnippetInfo, DescribesTheBoxesExtentAndCount)
{
    struct Case {
        std::vector<std::pair<double, double>> at;
        const char *description;
    } cases[] = {
        {{{10, 20}}, "60 x 22, containing 1 object"},
        {{{10, 20}, {100.5, 70.7}}, "150 x 72, containing 2 objects"},
        {{}, "0 x 0, containing 0 objects"},
    };
    for (const Case &c : cases) {
        clearBoxes();
        for (auto [x, y] : c.at)
            box("testplain", x, y);
        EXPECT_EQ(text(infoOf(), "description"), c.description);
    }
}

TEST_F(SnippetInfo, WritesNameTagsAndDescriptionOnlyWhenAbsent)
{
    box("testnoise~", 10, 10);
    t_dictionary *fresh = infoOf();
    EXPECT_EQ(text(fresh, "name"), "Untitled Snippet (from untitled patcher)");

    // All five entries start as "mine": the three a user may edit must survive, while objects and
    // image must be made anew from the boxes.
    t_dictionary *kept = dictionary_new();
    for (const char *key : {"name", "tags", "description", "objects", "image"})
        dictionary_appendstring(kept, gensym(key), "mine");
    infoOf(kept);
    for (const char *key : {"name", "tags", "description"})
        EXPECT_EQ(text(kept, key), "mine") << key;
    EXPECT_EQ(text(kept, "objects"), "testnoise~");
    EXPECT_NE(text(kept, "image"), "mine");
}

TEST_F(SnippetInfo, TheDefaultNameTakesTheTopPatchersFileNameElseItsName)
{
    object_attr_setsym(patcher, gensym("name"), gensym("Drums"));
    EXPECT_EQ(text(infoOf(), "name"), "Untitled Snippet (from Drums)");
    // The same through the patcher's own message.
    t_dictionary *asked = dictionary_new();
    // This dictionary does not pass through infoOf, so it is handed to the fixture here to be
    // freed.
    infos_.push_back(asked);
    object_method(patcher, gensym("getsnippetinfo"), nullptr, asked, nullptr, nullptr);
    EXPECT_EQ(text(asked, "name"), "Untitled Snippet (from Drums)");
}

TEST_F(SnippetInfo, PicturesTheBoxesInTheViewElseTheDefaultImage)
{
    box("testplain", 10, 10);
    box("testplain", 200, 100);
    t_dictionary *headless = infoOf();
    EXPECT_EQ(text(headless, "image"), zov::docs::defaultSnippetImage());
    EXPECT_EQ(pictureSize(zov::docs::defaultSnippetImage()), std::make_pair(256, 256));

    // infoOf still passes a null view; once the patcher has one, the picture is taken from it. Its
    // size is the boxes' extent: 200 + 60 - 10 = 250 by 100 + 22 - 10 = 112.
    t_object *v = newView();
    ASSERT_TRUE(v);
    t_dictionary *shown = infoOf();
    EXPECT_NE(text(shown, "image"), zov::docs::defaultSnippetImage());
    EXPECT_EQ(pictureSize(text(shown, "image")), std::make_pair(250, 112));
}

} // namespace
} // namespace zovtest
