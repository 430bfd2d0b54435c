/* The sketch's OpenGL messages: each enumeration reader through the state OpenGL keeps (words,
   integer forms, the default), sizes doubled while supersampling, primitives opened and ended,
   and textures bound from image objects. */
#include <gtest/gtest.h>

#include "graphics/sketch/sketchdrawing.h"

#include <cmath>
#include <vector>

#include "kernel/symbols.h"
#include "sketchtest.h"
#include "testconsole.h"

namespace {

using zovtest::Sketch;
using GLMessageTest = zovtest::OpenGLTest;

/* Atoms of words and numbers: a string starting with a letter is a symbol. */
struct Mixed {
    Mixed(double v) : text(nullptr), number(v) {}
    // Needed beside the double constructor: a literal 0 converts equally well to a double or to a
    // null pointer, so {1, 0} would be ambiguous without an exact match for int.
    Mixed(int v) : text(nullptr), number(v) {}
    Mixed(const char *w) : text(w), number(0) {}
    // Null marks a number; any other pointer is sent as a symbol, whatever its first character.
    const char *text;
    double number;
};

// Picks the atom type by value, not by the C++ type: 2 and 2.0 both go out as integers, 0.5 as a
// float. A test that needs a whole number as a float has to build its atoms itself, as the matrix
// test does.
void sendMixed(const Sketch &s, const char *message, std::initializer_list<Mixed> args)
{
    std::vector<t_atom> a;
    for (const Mixed &m : args) {
        t_atom atom;
        if (m.text)
            atom_setsym(&atom, gensym(m.text));
        else if (m.number == std::trunc(m.number))
            atom_setlong(&atom, static_cast<t_atom_long>(m.number));
        else
            atom_setfloat(&atom, m.number);
        a.push_back(atom);
    }
    object_method_typed(s.x, gensym(message), static_cast<long>(a.size()), a.data(), nullptr);
}

// Reads a state value after sending setcontext, since a direct OpenGL call reads whichever context
// is current on the thread. The buffer has four places because some queries return several values;
// only the first is handed back.
GLint integerOf(const Sketch &s, GLenum what)
{
    s.send("setcontext");
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(what, v);
    return v[0];
}

TEST_F(GLMessageTest, BlendFactorsByWordIndexOrDefault)
{
    Sketch s;
    struct Case {
        // The arrays behind these lists live as long as the table, because the table is
        // initialised directly with braces. A Case copied out of it would keep only a pointer to
        // them, so the loop takes references.
        std::initializer_list<Mixed> args;
        GLenum source, destination;
    };
    // A missing argument and an unreadable one differ: with no arguments the pair is source alpha
    // and one minus source alpha, while the unknown word and the index 11, one past the saturate
    // factor at 10, both give GL_ZERO. In the {11} row the absent second argument still takes its
    // own default.
    const Case cases[] = {
        {{}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {{1, 0}, GL_ONE, GL_ZERO},
        {{11}, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
        {{"dst_color", "one_minus_dst_alpha"}, GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA},
        {{"wobbly", 10}, GL_ZERO, GL_SRC_ALPHA_SATURATE},
    };
    // One sketch serves all rows, so each row must replace the factors that the row before it
    // left.
    for (const Case &c : cases) {
        sendMixed(s, "glblendfunc", c.args);
        EXPECT_EQ(integerOf(s, GL_BLEND_SRC), static_cast<GLint>(c.source));
        EXPECT_EQ(integerOf(s, GL_BLEND_DST), static_cast<GLint>(c.destination));
    }
}

TEST_F(GLMessageTest, EnumerationReadersReachOpenGLsState)
{
    Sketch s;
    struct Case {
        const char *message;
        std::initializer_list<Mixed> args;
        GLenum query;
        GLint expected;
    };
    // Covers words, integer forms and fallbacks: an unknown word gives the default (back for
    // culling, copy for the logic operation), and so does an empty list (modelview, stipple
    // pattern 240). The last row's state is used again below, so it must stay the last stipple
    // message.
    const Case cases[] = {
        {"glcullface", {"front"}, GL_CULL_FACE_MODE, GL_FRONT},
        {"glcullface", {3}, GL_CULL_FACE_MODE, GL_FRONT_AND_BACK},
        {"glcullface", {"sideways"}, GL_CULL_FACE_MODE, GL_BACK},
        {"glmatrixmode", {2}, GL_MATRIX_MODE, GL_TEXTURE},
        {"glmatrixmode", {"projection"}, GL_MATRIX_MODE, GL_PROJECTION},
        {"glmatrixmode", {}, GL_MATRIX_MODE, GL_MODELVIEW},
        {"glshademodel", {"flat"}, GL_SHADE_MODEL, GL_FLAT},
        {"glshademodel", {1}, GL_SHADE_MODEL, GL_SMOOTH},
        {"gllogicop", {"and_inverse"}, GL_LOGIC_OP_MODE, GL_AND_REVERSE},
        {"gllogicop", {"nonsense"}, GL_LOGIC_OP_MODE, GL_COPY},
        {"glhint", {"perspective_correction", "nicest"}, GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {"glfog", {"exp", 0.5}, GL_FOG_MODE, GL_EXP},
        {"glfog", {"linear", 7}, GL_FOG_MODE, GL_LINEAR},
        {"gllinestipple", {}, GL_LINE_STIPPLE_PATTERN, 240},
        {"gllinestipple", {3, 65537}, GL_LINE_STIPPLE_REPEAT, 3},
    };
    for (const Case &c : cases) {
        sendMixed(s, c.message, c.args);
        EXPECT_EQ(integerOf(s, c.query), c.expected) << c.message;
    }
    GLfloat v[4];
    // The same second argument lands in different state depending on the fog mode, so both modes
    // are sent and the density and the end are read separately.
    sendMixed(s, "glfog", {"exp2", 0.25});
    s.send("setcontext");
    glGetFloatv(GL_FOG_DENSITY, v);
    EXPECT_EQ(v[0], 0.25f) << "the number is the density";
    sendMixed(s, "glfog", {"linear", 9});
    s.send("setcontext");
    glGetFloatv(GL_FOG_END, v);
    EXPECT_EQ(v[0], 9.0f) << "and the end for linear fog";
    // Only the low 16 bits of 65537 remain: 65537 - 65536 = 1. The value still stands from the
    // last row of the table.
    EXPECT_EQ(integerOf(s, GL_LINE_STIPPLE_PATTERN), 1) << "65537 passed as 16 bits";
    s.send("setcontext");
    // OpenGL holds an error until it is asked for, so this one check can reveal a bad value passed
    // by an earlier message.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLMessageTest, CapabilitiesOutsideTheListDoNothing)
{
    Sketch s;
    sendMixed(s, "glenable", {"foo"});
    s.send("setcontext");
    // Handing OpenGL an unknown capability would raise GL_INVALID_ENUM, so a clear flag shows that
    // the word never got that far.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Establishes that texturing is off, so that the check after the next message can't pass by
    // accident.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    sendMixed(s, "glenable", {"texture"});
    s.send("setcontext");
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    sendMixed(s, "gldisable", {"blend"});
    s.send("setcontext");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    sendMixed(s, "glenable", {"light5"});
    s.send("setcontext");
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
}

TEST_F(GLMessageTest, PixelSizesDoubleWhileSupersampling)
{
    Sketch s;
    // The doubled figures below hold only for a supersampled sketch, so the test stops here if a
    // new one isn't.
    ASSERT_TRUE(zov::sketch::supersampledSketch(s.x));
    s.send("gllinewidth", {1.5});
    s.send("glpointsize", {2});
    s.send("glviewport", {0, 0, 100, 50});
    s.send("setcontext");
    GLfloat width = 0, size = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(width, 3.0f);
    EXPECT_EQ(size, 4.0f);
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_TRUE(box[0] == 0 && box[1] == 0 && box[2] == 200 && box[3] == 100);
    s.send("glscissor", {0, 0, 100, 50});
    s.send("setcontext");
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_TRUE(box[2] == 100 && box[3] == 50) << "the scissor is not doubled";
    s.set("fsaa", {0});
    // The width is sent again once supersampling is off, and this time 1.5 arrives as 1.5 instead
    // of 3.
    s.send("gllinewidth", {1.5});
    s.send("setcontext");
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.5f);
}

TEST_F(GLMessageTest, ColourAndMaterialsFollowTheMessages)
{
    Sketch s;
    s.set("defaultmode", {1});
    s.send("glcolor", {1, 0, 0});
    // Only three components were sent; the missing alpha becomes 1.
    EXPECT_TRUE(s.x->colour[0] == 1 && s.x->colour[1] == 0 && s.x->colour[3] == 1);
    s.send("setcontext");
    GLfloat m[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, m);
    EXPECT_TRUE(m[0] == 1 && m[1] == 0 && m[2] == 0) << "the colour material follows";
    sendMixed(s, "glmaterial", {2, "specular", 1, 1, 1, 1});
    sendMixed(s, "glmaterial", {1, "specular", 0.5, 0.5, 0.5, 1});
    s.send("setcontext");
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, m);
    EXPECT_EQ(m[0], 1.0f) << "2 is the front face";
    glGetMaterialfv(GL_BACK, GL_SPECULAR, m);
    EXPECT_EQ(m[0], 0.5f) << "1 the back";
    // OpenGL stores a light's position transformed by the modelview matrix of that moment, so 1,
    // 2, 3 can't be expected back. A fourth component of 0, a directional light, stays 0, and that
    // is what gets checked.
    sendMixed(s, "gllight", {"light1", "position", 1, 2, 3, 0});
    s.send("setcontext");
    glMatrixMode(GL_MODELVIEW);
    GLfloat p[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, p);
    EXPECT_TRUE(std::isfinite(p[0]) && p[3] == 0);
    sendMixed(s, "gltexgen", {"s", "texture_gen_mode", "sphere_map"});
    sendMixed(s, "gltexgen", {"t", "object_plane", 1, 0, 0, 0});
    s.send("setcontext");
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    GLfloat plane[4];
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
    EXPECT_TRUE(plane[0] == 1 && plane[1] == 0 && plane[2] == 0 && plane[3] == 0);
    // Replaces the words with numbers for both the coordinate and the mode.
    sendMixed(s, "gltexgen", {1, "texture_gen_mode", 3});
    s.send("setcontext");
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_EYE_LINEAR) << "coordinate 1 is t, mode 3 eye linear";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLMessageTest, MatricesTakeSixteenNumbersOverTheIdentity)
{
    Sketch s;
    // Far more atoms than a matrix holds, and mostly zeros: the zeros at 5 and 15 must replace the
    // identity's ones, which shows that values given explicitly win over the defaults.
    std::vector<double> many(10000, 0.0);
    many[0] = 2;
    many[12] = 5;
    std::vector<t_atom> a(many.size());
    for (size_t i = 0; i < many.size(); ++i)
        atom_setfloat(&a[i], many[i]);
    object_method_typed(s.x, gensym("glloadmatrix"), static_cast<long>(a.size()), a.data(), nullptr);
    s.send("setcontext");
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_TRUE(m[0] == 2 && m[5] == 0 && m[12] == 5 && m[15] == 0) << "the 10,000 atoms: the first sixteen";
    // A single number leaves fifteen places to fill. They come from the identity and not from the
    // matrix loaded before, whose elements 5 and 15 were 0.
    s.send("glloadmatrix", {3});
    s.send("setcontext");
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_TRUE(m[0] == 3 && m[5] == 1 && m[10] == 1 && m[15] == 1 && m[1] == 0) << "missing: the identity's";
}

TEST_F(GLMessageTest, PrimitivesOpenUntilTheNextDrawingCommand)
{
    Sketch s({40, 40});
    // Without supersampling a drawn pixel is an image pixel, so the colours read below aren't
    // averaged with their neighbours.
    s.set("fsaa", {0});
    s.send("glcolor", {0, 0, 0});
    sendMixed(s, "glbegin", {"quads"});
    EXPECT_TRUE(s.x->primitiveopen);
    for (auto [x, y] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}})
        s.send("glvertex", {x, y});
    // Exact comparison is fine here because 0.5 has an exact float form. The pen stands at the
    // fourth vertex.
    EXPECT_TRUE(s.x->pen[0] == -0.5f && s.x->pen[1] == 0.5f) << "the pen follows the vertices";
    s.send("glend");
    EXPECT_FALSE(s.x->primitiveopen);
    // Coordinates run from -1 to 1 over 40 pixels, so the quadrilateral covers about 10 to 30 both
    // ways: (20, 20) is inside it and (2, 2) is still background.
    EXPECT_EQ(s.ask("getpixel", {20, 20}), (std::vector<double>{0, 0, 0, 1})) << "the quadrilateral";
    EXPECT_EQ(s.ask("getpixel", {2, 2}), (std::vector<double>{1, 1, 1, 1}));

    // This primitive is never closed with glend; the next glbegin has to do it, or OpenGL would
    // report an invalid operation and the check at the end would see it.
    sendMixed(s, "glbegin", {"lines"});
    s.send("glvertex", {-1, 0.9});
    s.send("glvertex", {1, 0.9});
    sendMixed(s, "glbegin", {"points"}); // the lines end here
    s.send("glvertex", {0.9, -0.9});
    s.send("point", {-0.9, -0.9}); // a drawing command ends the points
    EXPECT_FALSE(s.x->primitiveopen);
    s.send("setcontext");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing was switched inside a primitive";
    // Height 0.9 is (1 - 0.9) / 2 x 40 = 2 rows below the top edge.
    EXPECT_EQ(s.ask("getpixel", {20, 2}), (std::vector<double>{0, 0, 0, 1})) << "the line was drawn";
}

/* An image object of the size, its pixels the test pattern. */
struct PatternImage {
    // The size is set before the pattern is written, so that the pattern covers the final pixels.
    // The object belongs to this struct and is freed with it; copying the struct would free it
    // twice.
    PatternImage(long width, long height)
    {
        x = static_cast<t_sketch_image *>(object_new_typed(gensym("nobox"), gensym("sketch_image"), 0, nullptr));
        t_atom_long size[2] = {width, height};
        object_attr_setlong_array(x, gensym("size"), 2, size);
        zovtest::fillPattern(x->native);
    }
    ~PatternImage() { object_free(x); }
    t_sketch_image *x;
};

TEST_F(GLMessageTest, TexturesArePowersOfTwoWithTheEdgesRepeated)
{
    Sketch s;
    PatternImage wide(100, 30);
    std::vector<t_atom> a(1);
    atom_setobj(&a[0], &wide.x->ob);
    object_method_typed(s.x, gensym("glbindtexture"), 1, a.data(), nullptr);
    // Each side goes up to the next power of two: 100 to 128 and 30 to 32.
    EXPECT_EQ(s.x->texwidth, 128);
    EXPECT_EQ(s.x->texheight, 32);
    s.send("setcontext");
    GLdouble m[16];
    glGetDoublev(GL_TEXTURE_MATRIX, m);
    // The texture matrix makes up for the padding, so that coordinates 0 to 1 span just the
    // picture: 100 / 128 = 0.78125 across and 30 / 32 = 0.9375 down.
    EXPECT_DOUBLE_EQ(m[0], 0.78125);
    EXPECT_DOUBLE_EQ(m[5], 0.9375);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    PatternImage small(3, 3);
    atom_setobj(&a[0], &small.x->ob);
    object_method_typed(s.x, gensym("glbindtexture"), 1, a.data(), nullptr);
    // Must stop the test on failure, since the lambda below computes its offsets for rows of four
    // texels.
    ASSERT_EQ(s.x->texwidth, 4);
    ASSERT_EQ(s.x->texheight, 4);
    // Reads one texel from the sketch's own copy, four bytes each: (3, 1) starts at byte (1 x 4 +
    // 3) x 4 = 28.
    auto texel = [&](int px, int py) {
        zovtest::Bgra p;
        std::memcpy(p.data(), s.x->texpixels + (py * 4 + px) * 4, 4);
        return p;
    };
    EXPECT_EQ(texel(2, 1), zovtest::patternAt(2, 1));
    EXPECT_EQ(texel(3, 1), zovtest::patternAt(2, 1)) << "the fourth column repeats the third";
    EXPECT_EQ(texel(1, 3), zovtest::patternAt(1, 2)) << "the fourth row repeats the third";
    EXPECT_EQ(texel(3, 3), zovtest::patternAt(2, 2));
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{});

    // The name and size are kept to compare after two bad arguments: a symbol that spells the
    // class name, and an object of another class, the sketch itself.
    const uint32_t name = s.x->texname;
    atom_setsym(&a[0], gensym("sketch_image"));
    object_method_typed(s.x, gensym("glbindtexture"), 1, a.data(), nullptr);
    atom_setobj(&a[0], &s.x->ob);
    object_method_typed(s.x, gensym("glbindtexture"), 1, a.data(), nullptr);
    EXPECT_EQ(s.x->texname, name);
    EXPECT_EQ(s.x->texwidth, 4) << "anything but an image object changes nothing";
}

} // namespace
