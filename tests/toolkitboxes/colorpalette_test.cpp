/*
 * Checks how palette files become colour palettes by writing JSON text into a scratch folder,
 * loading it with readColourPalette and questioning the result through object messages. The
 * fixture's helpers build the text: named makes a text box, file wraps box texts in a patcher, and
 * read writes and loads the whole. Loaded palettes stay registered for the process, so the fixture
 * forgets them before and after each test. Order matters inside a test as well: files are read
 * first, and only then does colorpalette_makefallback settle whether a standard palette is made.
 */
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkitboxestest.h"

namespace zovtest {
namespace {

class ColourPalettes : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        // Palettes left from an earlier test, its fallback among them, would otherwise answer
        // colorpalette_default and add to the names counted here.
        zov::toolkitboxes::forgetColourPalettes();
    }
    void TearDown() override
    {
        zov::toolkitboxes::forgetColourPalettes();
        // A registry just emptied has no default at all, so a fallback is made for whatever runs
        // next in the process.
        colorpalette_makefallback();
        ToolkitBoxTest::TearDown();
    }
    /* A palette file of the boxes' JSON texts. */
    static std::string file(const std::vector<std::string> &boxes)
    {
        std::string text = R"({"patcher": {"boxes": [)";
        for (std::size_t i = 0; i < boxes.size(); ++i)
            text += (i ? ", " : "") + std::string(R"({"box": )") + boxes[i] + "}";
        return text + "]}}";
    }
    // The arguments are pasted in unescaped, so a quote or backslash in them would break the JSON.
    // named("label", "Mine") gives {"varname": "label", "text": "Mine"}.
    static std::string named(const char *varname, const char *text)
    {
        return std::string(R"({"varname": ")") + varname + R"(", "text": ")" + text + R"("})";
    }
    t_colorpalette *read(const std::string &name, const std::string &text)
    {
        folder.write(name, text);
        return zov::toolkitboxes::readColourPalette(name.c_str(), folder.id);
    }
    // The index travels in a pointer-sized argument, which also carries -1. The colour starts as
    // all zeros, so the white expected out of range must have been written by the method.
    static t_jrgba nth(t_colorpalette *p, long i)
    {
        t_jrgba c{};
        object_method(p, gensym("getnthcolor"), reinterpret_cast<void *>(i), &c);
        return c;
    }
    static long count(t_colorpalette *p)
    {
        // Starts at -1 so that a message nobody answers cannot pass for an empty palette.
        long n = -1;
        object_method(p, gensym("numcolors"), &n);
        return n;
    }

    ScratchDefaultFolder folder;
};

void expectColour(const t_jrgba &c, double r, double g, double b, double a, const std::string &what)
{
    EXPECT_DOUBLE_EQ(c.red, r) << what;
    EXPECT_DOUBLE_EQ(c.green, g) << what;
    EXPECT_DOUBLE_EQ(c.blue, b) << what;
    EXPECT_DOUBLE_EQ(c.alpha, a) << what;
}

TEST_F(ColourPalettes, ColourBoxesGiveTheColoursInFileOrderMadeSane)
{
    t_colorpalette *p = read("sane.zovpat", file({
        R"({"bgcolor": [0.1, 0.2, 0.3, 0.4]})",
        R"({"bgcolor": [300, -1, 0.5, 2]})",
        R"({"bgcolor": [0.5, 0.25]})",
        R"({"bgcolor": ["zz", 0.5, "nan", 0.5]})",
        R"({"bgcolor": []})",
        named("label", "Mine"),
    }));
    ASSERT_NE(p, nullptr);
    // Six boxes give five colours: the label box has no bgcolor and is not counted, while the
    // empty bgcolor array is.
    ASSERT_EQ(count(p), 5);
    expectColour(nth(p, 0), 0.1, 0.2, 0.3, 0.4, "as written");
    expectColour(nth(p, 1), 1, 0, 0.5, 1, "clamped");
    expectColour(nth(p, 2), 0.5, 0.25, 1, 1, "two values, the rest of opaque white");
    expectColour(nth(p, 3), 1, 0.5, 1, 0.5, "words are not channels");
    expectColour(nth(p, 4), 1, 1, 1, 1, "no values");
    expectColour(nth(p, 5), 1, 1, 1, 1, "past the end: white");
    expectColour(nth(p, -1), 1, 1, 1, 1, "before the start: white");
    EXPECT_EQ(p->p_label, gensym("Mine"));
}

TEST_F(ColourPalettes, DamagedOrEmptyFilesAreSkippedOrGiveNoColours)
{
    EXPECT_EQ(read("damaged.zovpat", R"({"patcher": {"boxes": [ {"box": )"), nullptr);
    const char *const texts[] = {R"({"other": 1})", R"({"patcher": {"boxes": 7}})",
                                 R"({"patcher": {"boxes": [1, "x", {"box": 3}]}})"};
    for (const char *text : texts) {
        t_colorpalette *p = read("empty.zovpat", text);
        ASSERT_NE(p, nullptr) << text;
        EXPECT_EQ(count(p), 0) << text;
        expectColour(nth(p, 0), 1, 1, 1, 1, text);
    }
}

TEST_F(ColourPalettes, EveryColourBoxIsKeptBeyondFiveHundredAndTwelve)
{
    std::vector<std::string> boxes(600, R"({"bgcolor": [0, 0, 0, 1]})");
    // The grey differs from the 600 black boxes and from the white given past the end, so a list
    // cut short shows up in the last colour too.
    boxes.push_back(R"({"bgcolor": [0.5, 0.5, 0.5, 1]})");
    t_colorpalette *p = read("big.zovpat", file(boxes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count(p), 601);
    expectColour(nth(p, 600), 0.5, 0.5, 0.5, 1, "the last");
}

TEST_F(ColourPalettes, ADefaultFromAFileReplacesStandardAndNamesComeSortedByLabel)
{
    t_colorpalette *forText = read("text.zovpat", file({named("label", "b text"), named("attrname", "textcolor")}));
    // A label box without a text must not leave the palette with an empty label.
    t_colorpalette *unnamed = read("unnamed.zovpat", file({R"({"varname": "label"})"}));
    ASSERT_NE(forText, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_NE(unnamed->p_label, gensym(""));
    EXPECT_EQ(colorpalette_default(gensym("")), nullptr) << "no default yet";
    colorpalette_makefallback();
    t_colorpalette *standard = colorpalette_default(gensym(""));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(count(standard), 30);
    expectColour(nth(standard, 0), 179 / 255.0, 106 / 255.0, 226 / 255.0, 1, "Standard's first");
    EXPECT_EQ(colorpalette_default(gensym("textcolor")), forText);
    EXPECT_EQ(colorpalette_default(gensym("bgcolor")), standard);

    // The registry starts over here, so the palettes fetched above are not used again.
    zov::toolkitboxes::forgetColourPalettes();
    t_colorpalette *mine = read("mine.zovpat", file({named("label", "A mine"), named("default", "1"),
                                                     named("user", "12")}));
    ASSERT_NE(mine, nullptr);
    read("zeta.zovpat", file({named("label", "Zeta")}));
    colorpalette_makefallback();
    EXPECT_EQ(colorpalette_default(gensym("bgcolor")), mine);
    EXPECT_EQ(mine->p_user, 12);
    long n = 0;
    t_symbol **names = nullptr;
    colorpalette_getnames(&n, &names);
    ASSERT_EQ(n, 2) << "Standard is not made beside a default from a file";
    EXPECT_EQ(names[0], gensym("A mine"));
    EXPECT_EQ(names[1], gensym("Zeta"));
    // The array of names is the caller's to free; the symbols in it are not.
    sysmem_freeptr(names);
}

} // namespace
} // namespace zovtest
