/*
 * Checks the loading, drawing and recolouring of SVG images by painting them into small canvases
 * and reading pixels back. A case builds its document as text or writes it to a file, turns it
 * into a t_jsvg, draws it fitted to a rectangle or through the context's transform, and compares
 * colours. Recolouring goes through a remap object that yields separate copies, so copy, remap and
 * original are destroyed one by one. Further cases cover embedded pictures, malformed or endless
 * documents, the cache by name, and reading on several threads while the message thread paints.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#include <string>

#include "data/dictionary.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "filestest.h"
#include "graphics/jsvg.h"
#include "graphics/graphicsinternal.h"
#include "graphicstest.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"

namespace {

using zovtest::bytes;
using zovtest::Canvas;

/* An SVG of the given body in a 10 by 10 view box. */
std::string svg10(const std::string &body)
{
    // The body goes in as it stands, without escaping. On a 100 by 100 canvas a fitted drawing is
    // scaled by 10, so unit 1.5 lands on pixel 15.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">" +
           body + "</svg>";
}

/* A 2 by 2 opaque green PNG as Base64 text, written by the drawing layer. */
std::string greenPngBase64()
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    jgraphics_image_from_surface(s)->clear({0, 0, 2, 2}, juce::Colour(0xff00ff00));
    char *text = nullptr;
    long size = 0;
    jgraphics_write_image_surface_to_base64(s, 0, &text, &size);
    // The text is copied by its reported size before the buffer, which the writer allocated, is
    // freed.
    std::string out(text, static_cast<size_t>(size));
    sysmem_freeptr(text);
    jgraphics_surface_destroy(s);
    return out;
}

/* The SVG drawn fitted into the whole canvas. */
void drawFitted(t_jsvg *svg, Canvas &c, double width, double height, double opacity = 1.0)
{
    t_rect r{0, 0, width, height};
    jgraphics_draw_jsvg(c.g, svg, &r, 0, opacity);
}

class VectorImages : public zovtest::FilesTest {};

TEST_F(VectorImages, SizeIsTheRightAndBottomEdgeOfTheDrawing)
{
    t_jsvg *svg = jsvg_create_from_xmlstring(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
        "<rect x=\"2\" y=\"3\" width=\"10\" height=\"20\" fill=\"red\"/></svg>");
    ASSERT_NE(svg, nullptr);
    double w = -1, h = -1;
    // The far edges are 2 + 10 = 12 and 3 + 20 = 23; the declared 100 by 100 plays no part.
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 23);
    jsvg_destroy(svg);

    // Reset to -1, so that the zeros can only come from the call.
    w = h = -1;
    jsvg_get_size(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(VectorImages, FittedDrawingScalesUniformlyAndCentres)
{
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>").c_str());
    ASSERT_NE(svg, nullptr);
    Canvas c(100, 50);
    drawFitted(svg, c, 100, 50);
    // 10 by 10 into 100 by 50: scaled by 5 and 25 pixels in from the left.
    EXPECT_EQ(c.ink(128), juce::Rectangle<int>(25, 0, 50, 50));
    EXPECT_EQ(c.at(50, 25), bytes(255, 0, 0, 255));

    Canvas faint(100, 50);
    drawFitted(svg, faint, 100, 50, 0.5);
    EXPECT_NEAR(faint.alpha(50, 25), 128, 2);
    jsvg_destroy(svg);
}

TEST_F(VectorImages, RenderDrawsThroughTheContextTransform)
{
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10("<rect x=\"0\" y=\"0\" width=\"4\" height=\"4\" fill=\"#0000ff\"/>").c_str());
    Canvas c(32, 32);
    // Translation first, then scale: the square of 4 becomes 8 pixels wide at (8, 6). In the other
    // order the offset would be doubled to (16, 12).
    jgraphics_translate(c.g, 8, 6);
    jgraphics_scale(c.g, 2, 2);
    jsvg_render(svg, c.g);
    EXPECT_EQ(c.ink(128), juce::Rectangle<int>(8, 6, 8, 8));
    jsvg_render(svg, nullptr);
    jsvg_render(nullptr, c.g);
    jsvg_destroy(svg);
}

TEST_F(VectorImages, RemapReplacesExactColoursOnly)
{
    // Three squares side by side: opaque red, half-transparent red, opaque green; the first
    // two stroked in the same colours.
    const std::string body = "<rect x=\"0\" y=\"0\" width=\"3\" height=\"10\" fill=\"#ff0000\"/>"
                             "<rect x=\"3.5\" y=\"0\" width=\"3\" height=\"10\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"
                             "<rect x=\"7\" y=\"0\" width=\"3\" height=\"10\" fill=\"#00ff00\"/>";
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10(body).c_str());
    ASSERT_NE(svg, nullptr);
    // A source colour matches with its alpha, and the target's alpha replaces it: mapping red at
    // 0.5 to opaque blue turns the middle square fully opaque and leaves the first alone. The last
    // row maps a colour the drawing does not hold, so nothing changes.
    const struct {
        t_jrgba from, to;
        juce::Colour first, second, third;
    } cases[] = {
        {{1, 0, 0, 1}, {0, 0, 1, 1}, bytes(0, 0, 255, 255), bytes(255, 0, 0, 128), bytes(0, 255, 0, 255)},
        {{1, 0, 0, 0.5}, {0, 0, 1, 1}, bytes(255, 0, 0, 255), bytes(0, 0, 255, 255), bytes(0, 255, 0, 255)},
        {{0, 1, 0, 1}, {1, 1, 0, 0.5}, bytes(255, 0, 0, 255), bytes(255, 0, 0, 128), bytes(255, 255, 0, 128)},
        {{0, 0, 1, 1}, {1, 1, 1, 1}, bytes(255, 0, 0, 255), bytes(255, 0, 0, 128), bytes(0, 255, 0, 255)},
    };
    for (const auto &k : cases) {
        t_jsvg_remap *remap = jsvg_remap_create(svg);
        jsvg_remap_addcolor(remap, &k.from, &k.to);
        t_jsvg *copy = nullptr;
        juce::Drawable *drawable = jsvg_remap_perform(remap, &copy);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(drawable, nullptr);
        Canvas c(100, 100);
        drawFitted(copy, c, 100, 100);
        // At ten pixels a unit these columns fall at 1.5, 5 and 8.5, inside the squares 0 to 3,
        // 3.5 to 6.5 and 7 to 10.
        const juce::Colour got[3] = {c.at(15, 50), c.at(50, 50), c.at(85, 50)};
        const juce::Colour want[3] = {k.first, k.second, k.third};
        for (int i = 0; i < 3; ++i) {
            // Alpha must match exactly, while the colour channels may be off by 2, since
            // premultiplied storage rounds them when alpha is below 255.
            EXPECT_EQ(got[i].getARGB() >> 24, want[i].getARGB() >> 24) << i;
            EXPECT_NEAR(got[i].getRed(), want[i].getRed(), 2) << i;
            EXPECT_NEAR(got[i].getGreen(), want[i].getGreen(), 2) << i;
            EXPECT_NEAR(got[i].getBlue(), want[i].getBlue(), 2) << i;
        }
        // The copy is the caller's to destroy, apart from the remap and the original.
        jsvg_destroy(copy);
        jsvg_remap_destroy(remap);
    }
    // The original keeps its colours.
    Canvas c(100, 100);
    drawFitted(svg, c, 100, 100);
    EXPECT_EQ(c.at(15, 50), bytes(255, 0, 0, 255));
    jsvg_destroy(svg);
}

TEST_F(VectorImages, RemapReachesNestedGroupsAndStrokes)
{
    const std::string body = "<g><g><rect x=\"2\" y=\"2\" width=\"6\" height=\"6\" fill=\"none\" stroke=\"#ff0000\" "
                             "stroke-width=\"2\"/></g></g>";
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10(body).c_str());
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    jsvg_remap_addcolor(remap, &red, &blue);
    t_jsvg *copy = nullptr;
    jsvg_remap_perform(remap, &copy);
    Canvas c(100, 100);
    drawFitted(copy, c, 100, 100);
    // The stroke of width 2 is centred on x = 2 and covers 1 to 3, which is pixels 10 to 30.
    EXPECT_EQ(c.at(20, 50), bytes(0, 0, 255, 255)) << "the stroke of a shape two groups down";
    EXPECT_EQ(c.alpha(50, 50), 0);
    jsvg_destroy(copy);
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
}

TEST_F(VectorImages, GradientFillIsLaidOutOverAHundredSquareBox)
{
    // A shape 200 wide drawn at scale 1: a gradient from black at the box's left edge to
    // white at its right edge, over the box (0, 0, 100, 100), is white from x = 100 on.
    t_jsvg *svg = jsvg_create_from_xmlstring("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"10\">"
                                             "<rect x=\"0\" y=\"0\" width=\"200\" height=\"10\" fill=\"#ff0000\"/></svg>");
    ASSERT_NE(svg, nullptr);
    t_dictionary *gradient = dictionary_new();
    dictionary_appendsym(gradient, gensym("type"), gensym("gradient"));
    t_atom values[8];
    const double black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        atom_setfloat(values + i, black[i]);
        atom_setfloat(values + 4 + i, white[i]);
    }
    dictionary_appendatoms(gradient, gensym("color1"), 4, values);
    dictionary_appendatoms(gradient, gensym("color2"), 4, values + 4);
    // The points are fractions of the box: (0, 0.5) to (1, 0.5) is a level line at half height, so
    // colour changes along x alone.
    t_atom pts[4];
    atom_setfloat(pts + 0, 0);
    atom_setfloat(pts + 1, 0.5);
    atom_setfloat(pts + 2, 1);
    atom_setfloat(pts + 3, 0.5);
    dictionary_appendatoms(gradient, gensym("pt1"), 2, pts);
    dictionary_appendatoms(gradient, gensym("pt2"), 2, pts + 2);

    DrawableRemapper remapper(jsvg_load_drawable(nullptr, nullptr));
    EXPECT_EQ(remapper.copyAndRemap(), nullptr) << "no Drawable, no copy";
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    jsvg_remap_addcolor(remap, nullptr, nullptr);
    // With an empty map the remapper's copy is a plain copy; the map takes the dictionary.
    std::unique_ptr<juce::Drawable> source(jsvg_remap_perform(remap, nullptr));
    ASSERT_NE(source, nullptr);
    // No t_jsvg was asked for above, so the drawable is kept by source, which is declared first
    // and so outlives own.
    DrawableRemapper own(source.get());
    own.setMapDictionary(juce::Colour(0xffff0000), gradient, 0, 0);
    std::unique_ptr<juce::Drawable> remapped(own.copyAndRemap());
    ASSERT_NE(remapped, nullptr);
    Canvas c(200, 10);
    remapped->draw(*zov::graphics::graphicsOf(c.g), 1.0f);
    EXPECT_LT(c.at(2, 5).getBrightness(), 0.1f);
    // Halfway across the box the grey is about 0.5 x 255 = 128; past x = 100 the last colour
    // carries on.
    EXPECT_NEAR(c.at(50, 5).getRed(), 128, 12);
    EXPECT_EQ(c.at(100, 5), bytes(255, 255, 255, 255));
    EXPECT_EQ(c.at(190, 5), bytes(255, 255, 255, 255));
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
}

TEST_F(VectorImages, PerformedCopiesAreIndependent)
{
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10("<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>").c_str());
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    jsvg_remap_addcolor(remap, &red, &blue);
    t_jsvg *first = nullptr, *second = nullptr;
    jsvg_remap_perform(remap, &first);
    jsvg_remap_perform(remap, &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The first copy goes before the second is drawn, so a drawing shared between them would show.
    jsvg_destroy(first);
    Canvas c(10, 10);
    drawFitted(second, c, 10, 10);
    EXPECT_EQ(c.at(5, 5), bytes(0, 0, 255, 255));
    jsvg_destroy(second);
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
}

TEST_F(VectorImages, EmbeddedPicturesDecodeFromDataLinksOnly)
{
    const std::string png = greenPngBase64();
    const std::string folder = zovtest::real("/Users/someone/svgpictures");
    zovtest::makeFolders(folder);
    {
        // The file must really exist and be a good picture: then a blank canvas in the file rows
        // means the link was refused, not that nothing was found.
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
        jgraphics_image_from_surface(s)->clear({0, 0, 2, 2}, juce::Colour(0xff00ff00));
        ASSERT_EQ(jgraphics_image_surface_writepng(s, "green.png", zovtest::folderId(folder), 0), 0);
        jgraphics_surface_destroy(s);
    }
    // The first half of the picture followed by 40 letters A: still Base64 characters, but no
    // whole PNG.
    const std::string damaged = png.substr(0, png.size() / 2) + std::string(40, 'A');
    // The last row holds the same good PNG under a GIF label, so the declared type decides along
    // with the bytes.
    const struct {
        const char *what;
        std::string href;
        std::string size;
        bool drawn;
    } cases[] = {
        {"PNG data", "data:image/png;base64," + png, "width=\"10\" height=\"10\"", true},
        {"damaged PNG data", "data:image/png;base64," + damaged, "width=\"10\" height=\"10\"", false},
        {"an absolute file", folder + "/green.png", "width=\"10\" height=\"10\"", false},
        {"a file beside", "green.png", "width=\"10\" height=\"10\"", false},
        {"a thousand million wide", "data:image/png;base64," + png, "width=\"1000000000\" height=\"10\"", false},
        {"NaN wide", "data:image/png;base64," + png, "width=\"nan\" height=\"10\"", false},
        {"GIF type", "data:image/gif;base64," + png, "width=\"10\" height=\"10\"", false},
    };
    for (const auto &k : cases) {
        const std::string text = svg10("<image x=\"0\" y=\"0\" " + k.size + " xlink:href=\"" + k.href + "\"/>");
        t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
        // A refused picture does not fail the document; it loads and leaves the canvas blank.
        ASSERT_NE(svg, nullptr) << k.what;
        Canvas c(10, 10);
        t_rect r{0, 0, 10, 10};
        jgraphics_draw_jsvg(c.g, svg, &r, 0, 1.0);
        EXPECT_EQ(!c.blank(), k.drawn) << k.what;
        if (k.drawn) {
            EXPECT_EQ(c.at(5, 5), bytes(0, 255, 0, 255)) << k.what;
        }
        jsvg_destroy(svg);
    }
}

TEST_F(VectorImages, HostileDocumentsGiveNullOrDrawNothing)
{
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    deep += "<rect width=\"10\" height=\"10\" fill=\"red\"/>";
    for (int i = 0; i < 300; ++i)
        deep += "</g>";
    deep += "</svg>";
    // 17 x 2^20 = 17,825,792 characters, past the limit of 16 MB, though the document is otherwise
    // well formed.
    std::string huge = svg10("<desc>" + std::string(17u << 20, 'x') + "</desc>");

    // Well-formed XML with another root still gives an object, of size 0; the other rows give
    // null, which jsvg_get_size and jsvg_destroy both have to take.
    const struct {
        const char *what;
        std::string text;
        bool made;
    } nulls[] = {
        {"empty", "", false},
        {"not XML", "this is not <<< xml", false},
        {"cut short", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", false},
        {"nested 300 deep", deep, false},
        {"over 16 MB", huge, false},
        {"not SVG", "<html><body/></html>", true},
    };
    for (const auto &k : nulls) {
        t_jsvg *svg = jsvg_create_from_xmlstring(k.text.c_str());
        EXPECT_EQ(svg != nullptr, k.made) << k.what;
        double w = -1, h = -1;
        jsvg_get_size(svg, &w, &h);
        EXPECT_EQ(w, 0) << k.what;
        jsvg_destroy(svg);
    }
    EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);

    // The first four link back to themselves, directly, in a pair, or through text and image, and
    // would recurse without end if followed blindly. The last two have coordinates that are NaN
    // or, at 1e39, beyond the float maximum of about 3.4e38.
    const char *nothing[] = {
        "<use id=\"a\" xlink:href=\"#a\"/>",
        "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>",
        "<text id=\"t\"><use xlink:href=\"#t\"/></text><use xlink:href=\"#t\"/>",
        "<image id=\"i\" xlink:href=\"#i\"/><use xlink:href=\"#i\"/>",
        "<path d=\"M nan nan L 5 5 L nan 3 z\" fill=\"red\"/>",
        "<path d=\"M 1e39 0 L 5 1e39 L 0 5 z\" fill=\"red\"/>",
    };
    for (const char *body : nothing) {
        t_jsvg *svg = jsvg_create_from_xmlstring(svg10(body).c_str());
        ASSERT_NE(svg, nullptr) << body;
        Canvas c(10, 10);
        t_rect r{0, 0, 10, 10};
        // No pixel is checked: the call has only to come back.
        jgraphics_draw_jsvg(c.g, svg, &r, 0, 1.0);
        jsvg_destroy(svg);
    }
}

TEST_F(VectorImages, UseLinksWithinTheLimitStillDraw)
{
    std::string body = "<defs><rect id=\"r0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>";
    // r1 links to r0 and so on up to r8, eight links; the use outside defs is the ninth.
    for (int i = 1; i <= 8; ++i)
        body += "<use id=\"r" + std::to_string(i) + "\" xlink:href=\"#r" + std::to_string(i - 1) + "\"/>";
    body += "</defs><use xlink:href=\"#r8\" fill=\"#ff0000\"/>";
    t_jsvg *svg = jsvg_create_from_xmlstring(svg10(body).c_str());
    Canvas c(10, 10);
    jsvg_render(svg, c.g);
    EXPECT_EQ(c.at(5, 5), bytes(255, 0, 0, 255)) << "a chain of nine links";
    jsvg_destroy(svg);
}

TEST_F(VectorImages, FilesAreReadAndCachedOnce)
{
    const std::string folder = zovtest::real("/Users/someone/svgcache");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/cachedicon.svg", svg10("<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"));
    const short id = zovtest::folderId(folder);

    t_jsvg *direct = jsvg_create_from_file("cachedicon.svg", id);
    ASSERT_NE(direct, nullptr);
    jsvg_destroy(direct);
    EXPECT_EQ(jsvg_create_from_file("absent.svg", id), nullptr);
    // One message in all: the good read before it left the console silent.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"jsvg_create_from_file: can't get pathname"});

    // jsvg_load_cached gets a name without a path id, so the folder has to be on the search path
    // first.
    path_addpath(id, 0, 0);
    t_jsvg *first = nullptr;
    jsvg_load_cached(gensym("cachedicon.svg"), &first);
    ASSERT_NE(first, nullptr);
    // With the file gone, the second request can be met only from the cache.
    std::filesystem::remove(folder + "/cachedicon.svg");
    t_jsvg *second = nullptr;
    jsvg_load_cached(gensym("cachedicon.svg"), &second);
    EXPECT_EQ(second, first) << "the second call reads nothing";
    juce::Drawable *d = nullptr;
    // EXPECT_EQ takes d by reference, so it is compared after the call has stored it.
    EXPECT_EQ(jsvg_load_drawable(gensym("cachedicon.svg"), &d), d);
    EXPECT_NE(d, nullptr);

    t_jsvg *untouched = reinterpret_cast<t_jsvg *>(0x1);
    jsvg_load_cached(gensym("nosuchicon.svg"), &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<t_jsvg *>(0x1)) << "the output stays as it was";
    juce::Drawable *stays = nullptr;
    EXPECT_EQ(jsvg_load_drawable(gensym("nosuchicon.svg"), &stays), nullptr);
    EXPECT_EQ(stays, nullptr);
}

/* Four threads read SVG files (under the message-manager lock) while this thread, the
   message thread, paints what they read and destroys it. */
TEST_F(VectorImages, OtherThreadsReadFilesWhileTheMainThreadPaintsAndDestroys)
{
    const std::string folder = zovtest::real("/Users/someone/svgthreads");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/threaded.svg",
                       svg10("<g><rect width=\"6\" height=\"6\" fill=\"#ff0000\"/><circle cx=\"6\" cy=\"6\" r=\"3\"/></g>"));
    const short id = zovtest::folderId(folder);
    constexpr int kThreads = 4, kEach = 25;
    std::mutex lock; // guards made
    std::vector<t_jsvg *> made;
    std::atomic<int> failed{0}, finished{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                t_jsvg *svg = jsvg_create_from_file("threaded.svg", id);
                if (!svg) {
                    ++failed;
                    continue;
                }
                // Taken after the read, not around it: a reader holding this lock while waiting
                // for the message manager would block the main thread at its own take, and neither
                // could go on.
                const std::lock_guard<std::mutex> hold(lock);
                made.push_back(svg);
            }
            // Comes after this thread's last push, so a full count means that made has received
            // everything.
            ++finished;
        });
    int drawn = 0;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (bool more = true; more && std::chrono::steady_clock::now() < guard;) {
        // Read after an empty swap, the flag could turn true through a reader that pushed in
        // between, and that last drawing would stay in made uncounted.
        const bool allRead = finished == kThreads; // before the take: nothing is made after it
        std::vector<t_jsvg *> batch;
        {
            const std::lock_guard<std::mutex> hold(lock);
            batch.swap(made);
        }
        more = !allRead || !batch.empty();
        for (t_jsvg *svg : batch) {
            Canvas c(10, 10);
            jsvg_render(svg, c.g);
            // Pixel (2, 2) lies in the red square and clear of the circle, whose centre (6, 6) is
            // over 4 units away against a radius of 3.
            drawn += c.at(2, 2) == bytes(255, 0, 0, 255) ? 1 : 0;
            jsvg_destroy(svg);
        }
        // Readers get the message-manager lock only while this thread dispatches messages; without
        // this turn they would wait and the loop would not end before its limit.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(failed, 0);
    // 4 x 25 = 100: each drawing read was painted once.
    EXPECT_EQ(drawn, kThreads * kEach);
}

} // namespace
