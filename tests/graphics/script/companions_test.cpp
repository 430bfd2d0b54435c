/* The holders of patterns, paths and vector images: their messages, their answers, loading a
   vector image from text or from the search path, the size getter and colour remaps. */
#include "files/searchpath.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "scripttest.h"

namespace {

using zovtest::Arg;
using zovtest::Script;
using zovtest::ScriptTest;

/* A pattern holder made by the script object, freed with the holder. */
struct Pattern {
    // Sends the maker message and keeps the object in its answer. x is null when the maker returns
    // none, as for a surface pattern without a surface, so a test has to check it before use.
    Pattern(const Script &s, const char *maker, std::initializer_list<Arg> args)
    {
        zovtest::Answer a = s.send(maker, args);
        x = static_cast<t_mgraphics_pattern *>(atom_getobj(&a.atom));
    }
    ~Pattern() { object_free(x); }
    // Symbols with the same text share one pointer, so callers can compare the result with
    // gensym() directly.
    t_symbol *word(const char *message) const
    {
        zovtest::Answer a = zovtest::sendTo(x, message);
        return atom_getsym(&a.atom);
    }
    t_mgraphics_pattern *x = nullptr;
};

TEST_F(ScriptTest, PatternHoldersAnswerTheirKindAndExtend)
{
    Script s;
    struct Case {
        const char *maker;
        std::initializer_list<Arg> args;
        const char *type;
    };
    // The arguments are a colour for the solid pattern, two points for the linear one, and two
    // circles, each a centre and a radius, for the radial one.
    for (const Case &c : {Case{"pattern_create_rgba", {1, 0, 0, 1}, "solid"},
                          Case{"pattern_create_linear", {0, 0, 10, 0}, "linear"},
                          Case{"pattern_create_radial", {5, 5, 0, 5, 5, 10}, "radial"}}) {
        Pattern p(s, c.maker, c.args);
        ASSERT_NE(p.x, nullptr) << c.maker;
        EXPECT_EQ(p.word("get_type"), gensym(c.type)) << c.maker;
    }
    Pattern linear(s, "pattern_create_linear", {0, 0, 10, 0});
    struct Extend {
        const char *set, *get;
    };
    for (const Extend &e : {Extend{"repeat", "repeat"}, Extend{"reflect", "reflect"}, Extend{"pad", "pad"},
                            Extend{"sideways", "none"}}) {
        zovtest::sendTo(linear.x, "set_extend", {e.set});
        EXPECT_EQ(linear.word("get_extend"), gensym(e.get)) << e.set;
    }
    std::vector<t_atom> none;
    // The last argument is null, so the message has nowhere to put its answer and reports -1.
    EXPECT_EQ(object_method_typed(linear.x, gensym("get_type"), 0, none.data(), nullptr), -1);
}

TEST_F(ScriptTest, PatternMatrixMessagesTakeTheirDefaults)
{
    Script s;
    Pattern p(s, "pattern_create_linear", {0, 0, 10, 0});
    struct Case {
        const char *message;
        std::initializer_list<Arg> args;
        std::vector<double> matrix;
    };
    // Missing arguments take neutral values: a scale by 3 keeps y at 1, a translate by 4 keeps y
    // at 0, and four matrix numbers leave the offset at 0. In the last case "nan" and 1e308, which
    // is too large for single precision, both become 0, while the 7 after them is kept.
    const Case cases[] = {
        {"scale", {3}, {3, 0, 0, 1, 0, 0}},
        {"translate", {4}, {1, 0, 0, 1, 4, 0}},
        {"set_matrix", {2, 0, 0, 5}, {2, 0, 0, 5, 0, 0}},
        {"set_matrix", {2, "nan", 0, 5, 1e308, 7}, {2, 0, 0, 5, 0, 7}},
    };
    for (const Case &c : cases) {
        // The same holder serves each case, so without the reset the scale by 3 would still be in
        // the matrix when the translate is checked.
        zovtest::sendTo(p.x, "identity_matrix");
        zovtest::sendTo(p.x, c.message, c.args);
        EXPECT_EQ(zovtest::sendTo(p.x, "get_matrix").numbers(), c.matrix) << c.message;
    }
    zovtest::sendTo(p.x, "identity_matrix");
    zovtest::sendTo(p.x, "rotate", {1.5707963267948966});
    const std::vector<double> m = zovtest::sendTo(p.x, "get_matrix").numbers();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_NEAR(m[0], 0, 1e-6);
    // Only the size of the sine term is checked, so this test does not fix the direction of the
    // rotation.
    EXPECT_NEAR(std::abs(m[1]), 1, 1e-6);
    // Reads the console empty so that messages about the bad numbers are not left waiting.
    zovtest::consoleTexts();
}

TEST_F(ScriptTest, GradientStopsColourWhatIsFilled)
{
    Script s({100, 10});
    Pattern p(s, "pattern_create_linear", {0, 0, 100, 0});
    zovtest::sendTo(p.x, "add_color_stop_rgba", {0, 1, 0, 0, 1});
    zovtest::sendTo(p.x, "add_color_stop_rgba", {1, 0, 0, 1});
    s.send("set_source", {static_cast<void *>(p.x)});
    s.send("rectangle", {0, 0, 100, 10});
    s.send("fill");
    const juce::Colour left = s.image().getPixelAt(2, 5), right = s.image().getPixelAt(97, 5);
    // The pixels sit near the ends, not on them. The centre of pixel 2 is 2.5% along, so red is
    // about 249; pixel 97 is 97.5% along, with red near 6 and blue near 249.
    EXPECT_GT(left.getRed(), 240);
    EXPECT_LT(right.getRed(), 15);
    EXPECT_GT(right.getBlue(), 240) << "the second stop's alpha defaults to 1";
    EXPECT_EQ(right.getAlpha(), 255);
}

TEST_F(ScriptTest, EmptyHoldersIgnoreTheirMessages)
{
    // Made directly and without arguments, the holder exists but has no pattern inside. The
    // messages below must accept that state.
    auto *pattern = static_cast<t_mgraphics_pattern *>(object_new_typed(gensym("nobox"), gensym("mgraphics_pattern"), 0, nullptr));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->pattern, nullptr);
    zovtest::sendTo(pattern, "add_color_stop_rgba", {0, 1, 1, 1, 1});
    zovtest::sendTo(pattern, "scale", {2, 2});
    zovtest::Answer type = zovtest::sendTo(pattern, "get_type");
    // The call succeeds and leaves the atom without a type, so a caller has to look at the atom
    // and not only at the result.
    EXPECT_EQ(type.result, 0);
    EXPECT_EQ(atom_gettype(&type.atom), ATOM_NONE);
    EXPECT_EQ(object_method(pattern, gensym("get_surface_private")), nullptr);
    object_free(pattern);
    auto *path = object_new_typed(gensym("nobox"), gensym("mgraphics_path"), 0, nullptr);
    Script s({10, 10});
    s.send("append_path", {path});
    s.send("fill");
    EXPECT_TRUE(s.ink(0).isEmpty());
    object_free(path);
}

TEST_F(ScriptTest, SurfacePatternsHandTheirSurfaceOver)
{
    Script source({8, 8});
    Script s({8, 8});
    Pattern p(s, "pattern_create_for_surface", {static_cast<void *>(nullptr)});
    EXPECT_EQ(p.x, nullptr) << "no image, no pattern";
    auto *named = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("mgraphics_pattern"), 0, nullptr));
    // The pattern is put into an empty holder by hand, because this test needs one made from a
    // surface it can name. The detour through void is needed as the compiler sees the two struct
    // types as unrelated.
    static_cast<t_mgraphics_pattern *>(static_cast<void *>(named))->pattern =
        jgraphics_pattern_create_for_surface(source.x->surface);
    EXPECT_EQ(object_method(named, gensym("get_surface_private")), source.x->surface);
    object_free(named);
}

// One red rectangle fills the whole 20 by 10 picture, so any pixel inside it shows the colour in
// use, and the edge shows the scale.
const char *const kSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>";

struct Svg {
    // The single argument may be SVG text or a file name. The object is created even when loading
    // fails, so success is read from its "loaded" attribute and not from the pointer.
    explicit Svg(std::initializer_list<Arg> args)
    {
        std::vector<t_atom> av = zovtest::atomsOf(args);
        x = static_cast<t_mgraphics_svg *>(
            object_new_typed(gensym("nobox"), gensym("mgraphics_svg"), static_cast<long>(av.size()), av.data()));
    }
    ~Svg() { object_free(x); }
    t_mgraphics_svg *x;
};

TEST_F(ScriptTest, VectorImagesLoadFromTextOrTheSearchPath)
{
    Svg text({kSquareSvg});
    ASSERT_NE(text.x, nullptr);
    EXPECT_EQ(object_attr_getlong(text.x, gensym("loaded")), 1);
    long ac = 0;
    t_atom *av = nullptr;
    // With no buffer passed in, the getter allocates the atoms, and the caller has to free them.
    ASSERT_EQ(object_attr_getvalueof(text.x, gensym("size"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(av), 20);
    EXPECT_EQ(atom_getfloat(av + 1), 10);
    sysmem_freeptr(av);
    t_atom one{};
    long count = 1;
    t_atom *buffer = &one;
    // Here the buffer is the caller's and holds one atom. The count going in is its capacity, so
    // writing both width and height would run past it.
    mgraphics_svg_size_get(text.x, nullptr, &count, &buffer);
    EXPECT_EQ(count, 1) << "a one-atom buffer gets the width only";
    EXPECT_EQ(atom_getfloat(&one), 20);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{});

    Svg missing({"scripttest_nowhere.svg"});
    EXPECT_EQ(object_attr_getlong(missing.x, gensym("loaded")), 0);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"could not locate svg file: scripttest_nowhere.svg"});
    // The complaint is about XML and not about a missing file, which shows that the argument was
    // taken as text.
    Svg broken({"<svg this is not xml"});
    EXPECT_EQ(object_attr_getlong(broken.x, gensym("loaded")), 0);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"could not create svg object from XML string"});

    const std::string folder = zovtest::real("/Users/someone/scriptsvg");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/scripttest_square.svg", kSquareSvg);
    // The file is asked for by its bare name, so its folder must be on the search path before the
    // object is made.
    path_addpath(zovtest::folderId(folder), 0, 0);
    Svg found({"scripttest_square.svg"});
    EXPECT_EQ(object_attr_getlong(found.x, gensym("loaded")), 1);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{});
}

TEST_F(ScriptTest, RemappedVectorImagesDrawInTheirNewColours)
{
    Svg svg({kSquareSvg});
    Script s({40, 20});
    // With no rectangle the picture is drawn at (0, 0) and at 20 by 10, which covers pixel (10, 5)
    // and leaves (30, 5) empty.
    s.send("svg_render", {static_cast<void *>(svg.x)});
    EXPECT_EQ(s.image().getPixelAt(10, 5), zovtest::bytes(255, 0, 0, 255)) << "at its own size and place";
    EXPECT_EQ(s.alpha(30, 5), 0);
    zovtest::sendTo(svg.x, "mapcolor", {1, 0, 0, 1, 0, 0, 1});
    EXPECT_EQ(svg.x->remap, nullptr) << "seven atoms are not enough";
    // The first four numbers are the colour to find and the last four its replacement, so red
    // turns blue.
    zovtest::sendTo(svg.x, "mapcolor", {1, 0, 0, 1, 0, 0, 1, 1});
    ASSERT_NE(svg.x->remap, nullptr);
    s.send("svg_render", {static_cast<void *>(svg.x), 20, 0, 20, 10, 1});
    EXPECT_EQ(s.image().getPixelAt(30, 5), zovtest::bytes(0, 0, 255, 255)) << "the copy is recoloured";
    // Without clearing, the half-opaque picture would land on the two opaque ones and the alpha
    // would read 255.
    s.send("clear_surface");
    zovtest::sendTo(svg.x, "mapreset");
    EXPECT_EQ(svg.x->remap, nullptr);
    s.send("svg_render", {static_cast<void *>(svg.x), 0, 0, 40, 20, 0.5});
    // getPixelAt gives the colour with the alpha divided out, so red stays near 255 although the
    // pixel is only half opaque.
    const juce::Colour half = s.image().getPixelAt(20, 10);
    EXPECT_GT(half.getRed(), 240) << "its own colours again";
    EXPECT_NEAR(half.getAlpha(), 128, 2) << "at the opacity given";

    Script fromText({40, 20});
    fromText.send("svg_render", {kSquareSvg});
    EXPECT_EQ(fromText.image().getPixelAt(10, 5), zovtest::bytes(255, 0, 0, 255)) << "a temporary holder";
    Svg empty({"<svg broken"});
    zovtest::sendTo(empty.x, "mapcolor", {1, 0, 0, 1, 0, 0, 1, 1});
    EXPECT_EQ(empty.x->remap, nullptr) << "no picture, no remap";
    // Drawing a holder without a picture has to be harmless; the messages are then read away.
    fromText.send("svg_render", {static_cast<void *>(empty.x)});
    zovtest::consoleTexts();
}

} // namespace
