/* The image object: creation forms, rescaling, colour keying, copies and blends from images
   and sketches, channel copies, the surface copy, fills from a script drawing's surface (a
   stand-in class until that object exists) and from named matrices of a stand-in video
   extension, whose lying records are refused. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filestest.h"
#include "graphics/jgraphics.h"
#include "kernel/classicclass.h"
#include "kernel/consolesink.h"
#include "object/neighbourservices.h"
#include "sketchtest.h"
#include "testconsole.h"

namespace {

using zovtest::Bgra;
using zovtest::pixel;

// Owns one image object, created by class name as a patch or script would create it and freed with
// the wrapper. Copying is deleted because two wrappers around one object would free it twice.
struct Image {
    explicit Image(std::vector<t_atom> args = {})
    {
        x = static_cast<t_sketch_image *>(
            object_new_typed(gensym("nobox"), gensym("sketch_image"), static_cast<long>(args.size()), args.data()));
    }
    ~Image() { object_free(x); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    /* A message's answer: its handler called with the selector, the count and the atoms, as
       loadable code calls one. */
    long send(const char *message, std::vector<t_atom> args) const
    {
        // The selector appears twice: the first picks the handler and the second is passed to it
        // as an argument. The result comes back as a pointer and is narrowed to a number, so a
        // refusal reads as -1.
        return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(
            x, gensym(message), gensym(message), static_cast<long>(args.size()), args.empty() ? nullptr : args.data())));
    }
    t_sketch_image *x = nullptr;
};

std::vector<t_atom> args(std::initializer_list<double> values) { return zovtest::atoms(values); }
// Builds the argument list of the copying messages: the source object first, then the numbers.
std::vector<t_atom> withObject(void *o, std::initializer_list<double> values)
{
    std::vector<t_atom> a(1);
    atom_setobj(&a[0], o);
    for (const t_atom &v : zovtest::atoms(values))
        a.push_back(v);
    return a;
}
t_atom symbolAtom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

class SketchImage : public zovtest::FilesTest {};

TEST_F(SketchImage, CreationFormsAndSizes)
{
    // One number sets both sides, so {5} is 5 by 5, unlike the sketch. Anything below 1 becomes 1,
    // as in {0} and in the height of {7, -3}.
    const struct {
        std::initializer_list<double> args;
        int width, height;
    } cases[] = {{{}, 32, 32}, {{5}, 5, 5}, {{0}, 1, 1}, {{7, -3}, 7, 1}};
    for (const auto &c : cases) {
        Image image(args(c.args));
        ASSERT_NE(image.x->native, nullptr);
        EXPECT_EQ(image.x->native->width, c.width);
        EXPECT_EQ(image.x->native->height, c.height);
        // The far corner is read because a clear that stopped short would miss it first.
        EXPECT_EQ(pixel(image.x->native, c.width - 1, c.height - 1), (Bgra{0, 0, 0, 255})) << "opaque black";
    }
    // A symbol is taken as a file name. When the file is not found the object still exists, but
    // with no pixels, and the messages below must answer -1 instead of following the null pointer.
    Image missing({symbolAtom("nothere.png")});
    EXPECT_EQ(missing.x->native, nullptr);
    const auto lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "sketch_image: can't find file nothere.png");
    EXPECT_EQ(missing.send("scale", args({8})), -1) << "no pixels to rescale";
    EXPECT_EQ(missing.send("swapxy", {}), -1);
    EXPECT_EQ(missing.send("read", {}), -1);
    t_atom_long size[2] = {6, 2};
    // Setting the size needs no earlier pixels: it allocates a new 6 by 2 buffer.
    object_attr_setlong_array(missing.x, gensym("size"), 2, size);
    ASSERT_NE(missing.x->native, nullptr) << "a rebuild gives it pixels";
    EXPECT_EQ(missing.x->native->width, 6);
}

TEST_F(SketchImage, ScaleLimitsEachSideToFourAndResamples)
{
    Image image(args({8, 8}));
    image.send("clear", args({1, 0, 0, 1}));
    // One number is used for both sides, and 2 is raised to 4. A success answer therefore does not
    // mean the size asked for was the size given.
    EXPECT_EQ(image.send("scale", args({2})), 0);
    EXPECT_EQ(image.x->width, 4);
    EXPECT_EQ(image.x->height, 4);
    // The pixels are reached through the object each time, not through a saved pointer, because
    // rescaling may replace them.
    EXPECT_EQ(image.x->native->width, 4);
    // Mitchell's weights at whole distances sum to 1: a flat picture stays flat.
    EXPECT_EQ(pixel(image.x->native, 2, 1), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(image.send("scale", args({20, 5})), 0);
    EXPECT_EQ(image.x->native->width, 20);
    EXPECT_EQ(image.x->native->height, 5);
    // Exchanges the sides as well as the pixels: 20 by 5 becomes 5 by 20.
    EXPECT_EQ(image.send("swapxy", {}), 0);
    EXPECT_EQ(image.x->width, 5);
    EXPECT_EQ(image.x->height, 20);
}

TEST_F(SketchImage, ColourKeyingWritesAlphaByDistance)
{
    Image image(args({4, 1}));
    t_sketch_native_image *n = image.x->native;
    // Alpha starts at 9, a value none of the cases expects, so an alpha left unwritten would show.
    // The distances below from a black key are the three channel differences added up: 10 + 10 +
    // 10 is 30.
    zovtest::setPixel(n, 0, 0, {0, 0, 0, 9});
    zovtest::setPixel(n, 1, 0, {10, 10, 10, 9});  // distance 30
    zovtest::setPixel(n, 2, 0, {1, 0, 0, 9});     // distance 1
    zovtest::setPixel(n, 3, 0, {100, 0, 0, 9});   // distance 100
    // The key colour comes first, then the tolerance and the fade width. With both at 0 only an
    // exact match becomes transparent; a distance of 1 is already opaque.
    image.send("alphachroma", args({0, 0, 0, 0, 0}));
    EXPECT_EQ(pixel(n, 0, 0)[3], 0);
    EXPECT_EQ(pixel(n, 2, 0)[3], 255);
    image.send("alphachroma", args({0, 0, 0, 0.1, 0.1}));
    // 0.1 of 255 is cut to 25 for both. Distance 30 lies 5 into the fade: 5 * 256 / 25 is 51, and
    // 51 * 255 >> 8 is 50. Distance 1 is within the tolerance and gives 0; distance 100 is past
    // the fade at 50 and gives 255.
    EXPECT_EQ(pixel(n, 1, 0)[3], (((5 * 256) / 25) * 255) >> 8) << "T = F = 25";
    EXPECT_EQ(pixel(n, 2, 0)[3], 0);
    EXPECT_EQ(pixel(n, 3, 0)[3], 255);
    // The last two numbers are the alpha inside the tolerance and the alpha beyond the fade. Here
    // 2 is cut to 1, so the near pixel gets 255, and 0.5 gives the far one 127. The order may be
    // reversed, as here, where the matching colour is the opaque one.
    image.send("alphachroma", args({0, 0, 0, -0.1, -0.1, 2, 0.5}));
    EXPECT_EQ(pixel(n, 2, 0)[3], 255) << "the minimum alpha clamped to 1, tolerance taken as absolute";
    EXPECT_EQ(pixel(n, 3, 0)[3], 127);
}

TEST_F(SketchImage, CopiesAndBlendsFromImagesAndSketches)
{
    // Checked in the test itself because this fixture is the one for files; only this case needs a
    // sketch.
    if (!zov::sketch::openGLAvailable())
        GTEST_SKIP() << "no offscreen OpenGL";
    zovtest::Sketch sketch({64, 64});
    t_sketch_native_image *big = sketch.x->native;
    // Marks the memory as written before the samples are changed directly.
    object_method(sketch.x, gensym("getnativedata"));
    zovtest::setPixel(big, 10, 6, {0, 0, 200, 0});
    zovtest::setPixel(big, 11, 6, {0, 0, 100, 0});
    Image image(args({64, 64}));
    // A sketch is averaged down while it is copied, so a 128 by 128 buffer fills a 64 by 64 image
    // pixel for pixel.
    EXPECT_EQ(image.send("copypixels", withObject(sketch.x, {})), 0);
    // Two samples were changed and two are still white. Blue and green are (0 + 0 + 255 + 255) >>
    // 2, or 127; red is (510 + 300) >> 2, or 202. Alpha is written as 255 even though two samples
    // had 0.
    EXPECT_EQ(pixel(image.x->native, 5, 3), (Bgra{127, 127, (255 * 2 + 200 + 100) >> 2, 255}))
        << "the 2 x 2 mean, alpha 255";

    Image source(args({4, 4}));
    source.send("clear", args({1, 1, 1, 0.5}));
    Image target(args({4, 4}));
    EXPECT_EQ(target.send("blendpixels", withObject(source.x, {0.5})), 0);
    // 127 * 128 >> 8 is 63, and white at that weight over black gives 255 * 63 >> 8, or 62. The
    // target keeps its own alpha of 255.
    const unsigned a = (127 * 128) >> 8; // source alpha 127 under half coverage
    EXPECT_EQ(pixel(target.x->native, 1, 1), (Bgra{static_cast<unsigned char>((255 * a) >> 8), static_cast<unsigned char>((255 * a) >> 8),
                                                   static_cast<unsigned char>((255 * a) >> 8), 255}));
    // Two names follow the source object: the channel to read, then the channel to write.
    std::vector<t_atom> channel = withObject(source.x, {});
    channel.push_back(symbolAtom("alpha"));
    channel.push_back(symbolAtom("red"));
    EXPECT_EQ(target.send("copychannel", channel), 0);
    EXPECT_EQ(pixel(target.x->native, 2, 2)[2], 127) << "the source's alpha in this red";
    EXPECT_EQ(target.send("copychannel", withObject(sketch.x, {})), -1) << "only images give channels";
}

TEST_F(SketchImage, TheSurfaceIsACopyMadeOnce)
{
    Image image(args({2, 2}));
    image.send("clear", args({1, 0.5, 0, 0.5}));
    auto *surface = static_cast<t_jsurface *>(object_method(image.x, gensym("get_image_surface")));
    ASSERT_NE(surface, nullptr);
    // The view below reads the surface's own memory, so looking through it again after the change
    // to the image shows whether the two share pixels.
    const juce::Image *copy = jgraphics_image_from_surface(surface);
    const juce::Image::BitmapData bits(*copy, juce::Image::BitmapData::readOnly);
    // Surfaces hold colour multiplied by alpha while the image object does not: full red at alpha
    // 127 is stored as 126.
    EXPECT_EQ(bits.getLinePointer(0)[2], (255 * 127) >> 8) << "premultiplied red";
    image.send("setpixel", args({0, 0, 0, 0, 1, 1}));
    // A second request returns the same surface and does not refresh it, so a caller that wants
    // current pixels cannot get them this way.
    EXPECT_EQ(object_method(image.x, gensym("get_image_surface")), surface);
    EXPECT_EQ(bits.getLinePointer(0)[2], (255 * 127) >> 8) << "later changes do not show";
}

/* A stand-in for the script drawing object: "mgraphics" answering its surface. */
struct Drawing {
    // The object header must be the first member, because the kernel treats the address of the
    // whole structure as the address of an object.
    t_object ob;
    t_jsurface *surface;
};
void *drawingSurface(Drawing *x) { return x->surface; }
t_class *drawingClass()
{
    // The static makes the class once, however often the function is called, so the name is
    // registered a single time.
    static t_class *c = [] {
        t_class *made = class_new("mgraphics", nullptr, nullptr, sizeof(Drawing), nullptr, 0, 0);
        class_addmethod(made, zov::asMethod(&drawingSurface), "get_surface_private", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

TEST_F(SketchImage, FillsFromAScriptDrawingUndoPremultiplication)
{
    auto *d = static_cast<Drawing *>(object_alloc(drawingClass()));
    d->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 3, 2);
    int stride = 0, pixelStride = 0;
    unsigned char *p = jgraphics_image_surface_lockpixels(d->surface, 0, 0, 3, 2, &stride, &pixelStride);
    ASSERT_NE(p, nullptr);
    const unsigned char premultiplied[4] = {100, 0, 128, 128};
    // One row down and four bytes along is pixel (1, 1), in the order blue, green, red, alpha.
    std::memcpy(p + stride + 4, premultiplied, 4);
    // The pixels are unlocked before the surface is used as a source, which ends the direct access
    // through p.
    jgraphics_image_surface_unlockpixels(d->surface, p);
    Image image(args({9, 9}));
    EXPECT_EQ(sketch_image_fromobject(image.x, &d->ob), 0);
    EXPECT_EQ(image.x->native->width, 3);
    EXPECT_EQ(image.x->native->height, 2);
    // Dividing by alpha 128 roughly doubles each colour: blue 100 returns to 200, and red 128,
    // equal to its alpha, to the full 255.
    EXPECT_EQ(pixel(image.x->native, 1, 1), (Bgra{200, 0, 255, 128}));
    jgraphics_surface_destroy(d->surface);
    // Cleared after the destroy, so the drawing now answers that it has no surface instead of
    // handing out a dead pointer.
    d->surface = nullptr;
    EXPECT_EQ(sketch_image_fromobject(image.x, &d->ob), 0) << "no surface: nothing changes";
    EXPECT_EQ(image.x->native->width, 3);
    auto *other = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sketch_stroke_line")));
    // An object of a class that cannot be a source costs the image its picture: it keeps its 3 by
    // 2 size but is refilled with opaque black.
    EXPECT_EQ(sketch_image_fromobject(image.x, other), -1) << "another class: rebuilt blank";
    EXPECT_EQ(image.x->native->width, 3);
    EXPECT_EQ(pixel(image.x->native, 1, 1), (Bgra{0, 0, 0, 255}));
    object_free(other);
    object_free(d);
}

/* A stand-in video extension with one 3 x 2 matrix whose record a case can falsify. */
struct Matrix {
    t_sketch_matrix_info info{};
    std::vector<unsigned char> cells;
    // lock holds the current state and lockCalls counts the changes. Both are needed: a final
    // state of 0 alone would also fit a matrix that was never locked.
    long lock = 0, lockCalls = 0;
};
// Its address doubles as the matrix object handed to the image code. It has no object header, so
// it may only be passed back to the functions below, which ignore that argument.
Matrix g_matrix;

void *matrixMethod(t_object *, t_symbol *s, void *p1, void *, void *, void *, void *, void *, void *, void *)
{
    const std::string m = s->s_name;
    if (m == "lock") {
        ++g_matrix.lockCalls;
        // The previous state is returned so that a caller can put back what it found. From 0,
        // locking answers 0, and passing that 0 back releases the matrix.
        const long previous = g_matrix.lock;
        g_matrix.lock = reinterpret_cast<long>(p1);
        return reinterpret_cast<void *>(previous);
    }
    if (m == "getinfo")
        std::memcpy(p1, &g_matrix.info, sizeof g_matrix.info);
    else if (m == "setinfo")
        std::memcpy(&g_matrix.info, p1, sizeof g_matrix.info);
    else if (m == "getdata")
        *static_cast<unsigned char **>(p1) = g_matrix.cells.empty() ? nullptr : g_matrix.cells.data();
    return nullptr;
}
method matrixGetMethod(t_object *, t_symbol *) { return zov::asMethod(&matrixMethod); }
// Only "pic" exists; another name gives null, which the image must turn into -1.
t_object *findMatrix(t_symbol *name) { return name == gensym("pic") ? reinterpret_cast<t_object *>(&g_matrix) : nullptr; }
void unused() {}

void bindExtension()
{
    static t_object *extension = [] {
        // The loop below assigns the working functions by position, so the first three names must
        // stay first and in this order. The other nine get a function that does nothing.
        const char *const names[12] = {"exp_vor_object_method", "exp_vor_object_getmethod",
                                       "exp_vor_object_findregistered", "exp_zov_vor_obex_vorob_get",
                                       "exp_zov_vor_method_is_attr", "exp_zov_vor_method_is_undocumented",
                                       "exp_zov_vor_method_is_groupreference", "exp_zov_vor_obex_attrlist_get",
                                       "exp_vor_mop_ioproc_tosym", "exp_zov_vor_classex_get", "exp_zov_defer_method",
                                       "exp_zov_vor_usurp_method"};
        t_class *c = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_new(gensym("sketchimage_video"), nullptr, sizeof(t_object), 0, 0);
        for (int i = 0; i < 12; ++i)
            addmess(i == 0 ? zov::asMethod(&matrixMethod)
                           : i == 1 ? zov::asMethod(&matrixGetMethod)
                                    : i == 2 ? zov::asMethod(&findMatrix) : zov::asMethod(&unused),
                    names[i], 0);
        c_install(&c);
        return static_cast<t_object *>(newobject(c));
    }();
    // The extension is found through what this symbol points to. It is bound again on each call
    // because the test sets it back to null when it ends.
    gensym("vorlen")->s_thing = extension;
}

void resetMatrix(t_symbol *type, t_atom_long planes, t_atom_long w, t_atom_long h, t_atom_long rowStride)
{
    // Replaces the whole record, so the lock state and the count of lock calls also start again
    // from 0 for each case.
    g_matrix = Matrix{};
    g_matrix.info.type = type;
    g_matrix.info.planecount = planes;
    g_matrix.info.dimcount = 2;
    g_matrix.info.dim[0] = w;
    g_matrix.info.dim[1] = h;
    g_matrix.info.dimstride[0] = 4;
    g_matrix.info.dimstride[1] = rowStride;
    // The storage has at least 16 bytes a row and at least one row, whatever the record claims, so
    // a case with no width or too short a row still has real memory behind it.
    g_matrix.cells.assign(static_cast<size_t>(std::max<t_atom_long>(rowStride, 16) * std::max<t_atom_long>(h, 1)), 0);
}

TEST_F(SketchImage, NamedMatricesAreCopiedWhenTheirRecordsHoldAndLocksAreGivenBack)
{
    Image image(args({4, 4}));
    std::vector<t_atom> pic{symbolAtom("pic")};
    bindExtension();
    resetMatrix(gensym("char"), 4, 3, 2, 12);
    // Matrix cells run alpha, red, green, blue and image pixels blue, green, red, alpha, so the
    // copy has to reverse the bytes: 200, 10, 20, 30 arrives as 30, 20, 10, 200. Offset 12 is the
    // second row and 4 the second cell.
    g_matrix.cells[12 + 4] = 200; // cell (1, 1): alpha 200, red 10, green 20, blue 30
    g_matrix.cells[12 + 5] = 10;
    g_matrix.cells[12 + 6] = 20;
    g_matrix.cells[12 + 7] = 30;
    // The image takes the size of the matrix, going from 4 by 4 to 3 by 2.
    EXPECT_EQ(image.send("fromnamedmatrix", pic), 0);
    EXPECT_EQ(image.x->native->width, 3);
    EXPECT_EQ(pixel(image.x->native, 1, 1), (Bgra{30, 20, 10, 200}));
    EXPECT_EQ(g_matrix.lock, 0);
    // One call takes the lock and one gives it back.
    EXPECT_EQ(g_matrix.lockCalls, 2);

    image.send("setpixel", args({2, 0, 1, 0, 0, 1}));
    EXPECT_EQ(image.send("tonamedmatrix", pic), 0);
    // Cell (2, 0) starts at byte 8. Its alpha comes first and its red one byte later, the reverse
    // conversion to the one above.
    EXPECT_EQ(g_matrix.cells[8 + 1], 255) << "red of cell (2, 0)";
    EXPECT_EQ(g_matrix.cells[8 + 0], 255) << "its alpha";

    // Each case spoils one property of the valid 3 by 2 record. In the last, rows start 8 bytes
    // apart although three cells of four bytes need 12.
    const struct {
        const char *name;
        t_symbol *type;
        t_atom_long planes, w, h, stride;
    } lies[] = {{"type long", gensym("long"), 4, 3, 2, 12}, {"three planes", gensym("char"), 3, 3, 2, 12},
                {"no width", gensym("char"), 4, 0, 2, 12},   {"too high", gensym("char"), 4, 3, 20000, 12},
                {"rows overlap", gensym("char"), 4, 3, 2, 8}};
    for (const auto &l : lies) {
        SCOPED_TRACE(l.name);
        resetMatrix(l.type, l.planes, l.w, l.h, l.stride);
        EXPECT_EQ(image.send("fromnamedmatrix", pic), -1);
        EXPECT_EQ(g_matrix.lock, 0);
        // The lock is taken and given back on a refusal too, so an early return must not skip the
        // release.
        EXPECT_EQ(g_matrix.lockCalls, 2);
    }
    std::vector<t_atom> nobody{symbolAtom("nobody")};
    EXPECT_EQ(image.send("fromnamedmatrix", nobody), -1);
    EXPECT_EQ(image.send("tonamedmatrix", {}), -1);
    gensym("vorlen")->s_thing = nullptr;
}

} // namespace
