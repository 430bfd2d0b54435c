/* What the script drawing suites share: atoms from mixed values, an "mgraphics" object held
   for a case, messages sent by name, answers read back as numbers. */
#ifndef ZOV_TESTS_GRAPHICS_SCRIPT_SCRIPTTEST_H
#define ZOV_TESTS_GRAPHICS_SCRIPT_SCRIPTTEST_H

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>

#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/script/mgraphics.h"
#include "graphicstest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testconsole.h"
#include "zov/atomarray.h"
#include "zov/attributeapi.h"
#include "zov/objects.h"

namespace zovtest {

/* One atom: an integer, a float, a symbol or an object. */
struct Arg {
    Arg(int v) { atom_setlong(&atom, v); }
    Arg(double v) { atom_setfloat(&atom, v); }
    Arg(const char *s) { atom_setsym(&atom, gensym(s)); }
    Arg(void *o) { atom_setobj(&atom, static_cast<t_object *>(o)); }
    t_atom atom{};
};

inline std::vector<t_atom> atomsOf(std::initializer_list<Arg> values)
{
    std::vector<t_atom> out;
    for (const Arg &a : values)
        out.push_back(a.atom);
    return out;
}

/* Sends a message with its atoms; the answer atom is returned with the call's result. */
struct Answer {
    t_zov_err result = 0;
    t_atom atom{};
    /* The numbers of an atomarray answer (empty for any other answer); frees the array. */
    std::vector<double> numbers()
    {
        std::vector<double> out;
        if (atom_gettype(&atom) != ATOM_OBJECT)
            return out;
        auto *array = static_cast<t_atomarray *>(atom_getobj(&atom));
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(array, &ac, &av);
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
        object_free(array);
        atom_setlong(&atom, 0);
        return out;
    }
};

inline Answer sendTo(void *x, const char *name, std::initializer_list<Arg> values = {})
{
    std::vector<t_atom> av = atomsOf(values);
    Answer a;
    a.result = object_method_typed(x, gensym(name), static_cast<long>(av.size()), av.data(), &a.atom);
    return a;
}

/* An "mgraphics" made with the atoms, freed with the holder. */
struct Script {
    explicit Script(std::initializer_list<Arg> values = {})
    {
        std::vector<t_atom> av = atomsOf(values);
        x = static_cast<t_mgraphics *>(
            object_new_typed(gensym("nobox"), gensym("mgraphics"), static_cast<long>(av.size()), av.data()));
    }
    ~Script() { object_free(x); }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    Answer send(const char *name, std::initializer_list<Arg> values = {}) const { return sendTo(x, name, values); }
    const juce::Image &image() const { return *jgraphics_image_from_surface(x->surface); }
    int alpha(int px, int py) const { return image().getPixelAt(px, py).getAlpha(); }
    juce::Rectangle<int> ink(int threshold = 127) const
    {
        juce::Rectangle<int> box;
        bool any = false;
        for (int py = 0; py < image().getHeight(); ++py)
            for (int px = 0; px < image().getWidth(); ++px)
                if (alpha(px, py) > threshold) {
                    box = any ? box.getUnion({px, py, 1, 1}) : juce::Rectangle<int>(px, py, 1, 1);
                    any = true;
                }
        return box;
    }

    t_mgraphics *x = nullptr;
};

/* The same figure drawn by cairo at the image's size: the masks (pixels more than half covered)
   must agree on all but a share of cairo's ink (1%; thin strokes, whose edges the two
   renderers' antialiasing places differently, are given more). */
inline void expectSameMask(const char *what, const juce::Image &ours, const std::function<void(cairo_t *)> &theirs,
                           double share = 0.01)
{
    const int width = ours.getWidth(), height = ours.getHeight();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cr = cairo_create(surface);
    theirs(cr);
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int ink = 0, differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool cairoInk = data[y * stride + x * 4 + 3] > 127; // little-endian ARGB: alpha last
            ink += cairoInk;
            differ += cairoInk != (ours.getPixelAt(x, y).getAlpha() > 127);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ASSERT_GT(ink, 20) << what;
    EXPECT_LE(differ, ink * share) << what << ": " << differ << " of " << ink << " pixels differ";
}

/* Cases start with an empty console. */
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

} // namespace zovtest

#endif
