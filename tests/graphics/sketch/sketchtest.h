/* What the sketch suites share: native images filled with a pattern, read a pixel at a time. */
#ifndef ZOV_TESTS_GRAPHICS_SKETCH_SKETCHTEST_H
#define ZOV_TESTS_GRAPHICS_SKETCH_SKETCHTEST_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <initializer_list>
#include <vector>

#include "graphics/sketch/glcontext.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/atomarray.h"
#include "zov/attributeapi.h"
#include "zov/objects.h"
#include "zov/sketch.h"

namespace zovtest {

using Bgra = std::array<unsigned char, 4>;

// Lets a unique_ptr hand the image back to the library that made it; plain delete would not match
// sketch_native_image_new.
struct NativeImageDeleter {
    void operator()(t_sketch_native_image *x) const { sketch_native_image_free(x); }
};
using NativeImage = std::unique_ptr<t_sketch_native_image, NativeImageDeleter>;

inline NativeImage nativeImage(long width, long height) { return NativeImage(sketch_native_image_new(width, height)); }

// The byte offset is py rows of rowstride plus four bytes a pixel: with a rowstride of 64, pixel
// (3, 2) starts at 2 x 64 + 12 = 140. The cast to size_t comes before the product, and px and py
// are not checked, so they must lie inside the image.
inline Bgra pixel(const t_sketch_native_image *x, int px, int py)
{
    Bgra p;
    std::memcpy(p.data(), x->data + static_cast<size_t>(py) * x->rowstride + px * 4, 4);
    return p;
}

inline void setPixel(t_sketch_native_image *x, int px, int py, Bgra p)
{
    std::memcpy(x->data + static_cast<size_t>(py) * x->rowstride + px * 4, p.data(), 4);
}

/* Every pixel distinct: blue = x, green = y, red = x + y, alpha = 255 - x. */
inline Bgra patternAt(int px, int py)
{
    // The casts keep the low eight bits: at (200, 100) red is 300 - 256 = 44. The pattern
    // therefore repeats beyond 256 pixels a side.
    return {static_cast<unsigned char>(px), static_cast<unsigned char>(py), static_cast<unsigned char>(px + py),
            static_cast<unsigned char>(255 - px)};
}

inline void fillPattern(t_sketch_native_image *x)
{
    for (int y = 0; y < x->height; ++y)
        for (int px = 0; px < x->width; ++px)
            setPixel(x, px, y, patternAt(px, y));
}

/* Cases that draw with OpenGL: skipped where the machine has none; the console starts empty. */
class OpenGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and gtest then leaves out the body of the case.
        if (!zov::sketch::openGLAvailable())
            GTEST_SKIP() << "no offscreen OpenGL on this machine";
        // The sink is one shared instance, so lines from earlier cases would otherwise still be
        // there.
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

/* Atoms from numbers: integers stay integers. */
inline std::vector<t_atom> atoms(std::initializer_list<double> values)
{
    std::vector<t_atom> out(values.size());
    size_t i = 0;
    for (double v : values) {
        // The bound of 4e18 keeps the cast below 2^63, about 9.22e18. So 16.0 becomes the integer
        // 16 and 0.5 a float, while NaN, the infinities and whole numbers from 4e18 up also go in
        // as floats.
        if (std::fabs(v) < 4e18 && v == std::trunc(v))
            atom_setlong(&out[i++], static_cast<t_atom_long>(v));
        else
            atom_setfloat(&out[i++], v);
    }
    return out;
}

/* A sketch made by name as loadable code makes one, freed with the holder. */
struct Sketch {
    explicit Sketch(std::initializer_list<double> args = {})
    {
        std::vector<t_atom> a = atoms(args);
        x = static_cast<t_sketch *>(object_new_typed(gensym("nobox"), gensym("sketch"), static_cast<long>(a.size()),
                                                     a.data()));
    }
    ~Sketch() { object_free(x); }
    // A copy would free the same object a second time.
    Sketch(const Sketch &) = delete;
    Sketch &operator=(const Sketch &) = delete;

    /* A message with a result: the floats of the answered atomarray. */
    std::vector<double> ask(const char *message, std::initializer_list<double> args = {}) const
    {
        std::vector<t_atom> a = atoms(args);
        t_atom rv;
        // Gives rv a defined value, so that a message which stores no answer does not leave stray
        // memory to be read.
        atom_setlong(&rv, 0);
        object_method_typed(x, gensym(message), static_cast<long>(a.size()), a.data(), &rv);
        std::vector<double> out;
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        long ac = 0;
        t_atom *av = nullptr;
        // The floats are copied out while the array is alive; with no array, or a failed read, the
        // result stays empty.
        if (array && atomarray_getatoms(array, &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                out.push_back(atom_getfloat(av + i));
        // The answered array is the caller's to release.
        if (array)
            object_free(array);
        return out;
    }
    void send(const char *message, std::initializer_list<double> args = {}) const
    {
        std::vector<t_atom> a = atoms(args);
        object_method_typed(x, gensym(message), static_cast<long>(a.size()), a.data(), nullptr);
    }
    void sendSymbol(const char *message, const char *word, std::initializer_list<double> args = {}) const
    {
        // The word takes the first place and the numbers follow it, so the parameter scale with
        // the value 0.625 is sent as two atoms.
        std::vector<t_atom> a(1);
        atom_setsym(&a[0], gensym(word));
        for (const t_atom &v : atoms(args))
            a.push_back(v);
        object_method_typed(x, gensym(message), static_cast<long>(a.size()), a.data(), nullptr);
    }
    void set(const char *attribute, std::initializer_list<double> values) const
    {
        // Fractions are cut toward zero: 2.7 is set as 2.
        std::vector<t_atom_long> v(values.begin(), values.end());
        object_attr_setlong_array(x, gensym(attribute), static_cast<long>(v.size()), v.data());
    }
    t_atom_long get(const char *attribute) const { return object_attr_getlong(x, gensym(attribute)); }

    t_sketch *x = nullptr;
};

} // namespace zovtest

#endif
