/* The image object "sketch_image": a picture in a native image that other objects fill (an
   image, a sketch, a script drawing's surface, a named matrix of the video extension) and
   that answers pixel, channel, keying, flipping, transposing and rescaling messages. Its
   "get_image_surface" is a premultiplied copy made once and kept until the next rebuild.

   Named matrices are the video extension's: records of type "char" with 4 planes and 2
   dimensions of 1 to 16,384 whose row stride (the second) holds at least 4 bytes a cell are
   copied; any other record answers -1, and the lock taken is always given back. */

#include "zov/sketch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/jgraphics.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "zov/atomarray.h"
#include "zov/attributeapi.h"
#include "zov/searchpath.h"

namespace {

// Stays null until sketch_image_init has finished registering the class. It is both the guard
// against a second registration and the class that sketch_image_new allocates from.
t_class *g_imageClass = nullptr;

// The fallback stands in only for an atom that is absent. An atom that is present is converted by
// atom_getfloat, whatever its type.
double number(long ac, t_atom *av, long i, double fallback) { return i < ac ? atom_getfloat(av + i) : fallback; }
// Reads atom i as a whole number, or 0 when it is absent. It goes through a double, so fractions
// are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
t_atom_long integer(long ac, t_atom *av, long i)
{
    if (i >= ac)
        return 0;
    const double v = atom_getfloat(av + i);
    // Converting a double that is NaN or too large for the integer type is undefined in C++. NaN,
    // the one value that differs from itself, therefore becomes 0, and the rest is held within
    // 2^40 either side of zero before the cast.
    return v == v ? static_cast<t_atom_long>(std::clamp(v, -1099511627776.0, 1099511627776.0)) : 0;
}
// A missing atom, or one that is not a symbol, selects the red channel, so a channel given as a
// number is not looked up.
long channelArg(long ac, t_atom *av, long i)
{
    return sketch_native_image_channel_sym2int(i < ac && atom_gettype(av + i) == ATOM_SYMBOL ? atom_getsym(av + i)
                                                                                            : gensym("red"));
}
t_object *objectArg(long ac, t_atom *av) { return ac >= 1 && atom_gettype(av) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(av)) : nullptr; }

// Clearing the pointer matters as much as the destroy: getImageSurfaceMessage builds a new surface
// only when it finds null, and a second call here then does nothing.
void dropSurface(t_sketch_image *x)
{
    if (x->surface) {
        jgraphics_surface_destroy(x->surface);
        x->surface = nullptr;
    }
}

// Takes ownership of fresh, which must not be null, and frees the image it replaces. Callers must
// have finished reading the old pixels. Width and height follow the new image, so the "size"
// attribute reports its real dimensions.
void replaceNative(t_sketch_image *x, t_sketch_native_image *fresh)
{
    sketch_native_image_free(x->native);
    x->native = fresh;
    x->width = fresh->width;
    x->height = fresh->height;
}

/* A source image of another object: an image object's, or a sketch's after it has
   synchronised, with whether the sketch is supersampled. */
t_sketch_native_image *sourceImage(t_object *o, bool &isSketch, bool &fsaa)
{
    // Both flags are reset first, so they are false for an image object and for every null answer
    // given before the sketch branch.
    isSketch = fsaa = false;
    if (!o)
        return nullptr;
    t_symbol *cls = object_classname(o);
    // Symbols are interned, so equal names give the same pointer and comparing pointers is enough.
    if (cls == gensym("sketch_image"))
        return static_cast<t_sketch_native_image *>(object_method(o, gensym("getnative")));
    if (cls != gensym("sketch"))
        return nullptr;
    isSketch = true;
    fsaa = object_attr_getlong(o, gensym("fsaa")) != 0;
    object_method(o, gensym("getoffscreen")); // what OpenGL drew since the last read
    return static_cast<t_sketch_native_image *>(object_method(o, gensym("getnative")));
}

// Resizes x to the source and copies it in. Without a source image it still rebuilds x, blank and
// at its present size, before it answers -1.
long fillFromImage(t_sketch_image *x, t_sketch_native_image *src, bool isSketch, bool fsaa)
{
    if (!src || !src->data) {
        sketch_image_rebuild(x);
        return -1;
    }
    // A supersampled sketch holds twice the visible size each way, so the copy has half of each
    // dimension: 640 by 480 becomes 320 by 240. The size must be set before the rebuild, which
    // allocates from these fields.
    x->width = fsaa ? src->width / 2 : src->width;
    x->height = fsaa ? src->height / 2 : src->height;
    sketch_image_rebuild(x);
    if (!x->native)
        return -1;
    sketch_native_image_copypixels(x->native, src, fsaa ? SKETCH_COPY_SRC_FSAA : 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f);
    // The picture of a sketch gets 255 throughout its channel 3, whereas that of an image object
    // keeps the values that were copied.
    if (isSketch)
        sketch_native_image_clearchannelchar(x->native, 3, 255);
    return 0;
}

// Fills x from a surface with premultiplied colours, dividing the alpha back out because native
// images hold plain colours. A missing surface, a failed lock or a pixel stride other than 4
// leaves x as it was, and the answer is still 0.
long fillFromSurface(t_sketch_image *x, t_jsurface *surface)
{
    if (!surface)
        return 0;
    const int w = jgraphics_image_surface_get_width(surface), h = jgraphics_image_surface_get_height(surface);
    int lineStride = 0, pixelStride = 0;
    const unsigned char *pixels = jgraphics_image_surface_lockpixels_readonly(surface, 0, 0, w, h, &lineStride,
                                                                             &pixelStride);
    if (!pixels)
        return 0;
    if (pixelStride == 4) {
        x->width = w;
        x->height = h;
        sketch_image_rebuild(x);
        // The rebuild can fail and leave no native image. The test sits in the loop condition so
        // that the unlock below is still reached.
        for (int y = 0; x->native && y < h; ++y) {
            const unsigned char *in = pixels + static_cast<size_t>(y) * lineStride;
            unsigned char *out = x->native->data + static_cast<size_t>(y) * x->native->rowstride;
            for (int px = 0; px < w; ++px, in += 4, out += 4) {
                const unsigned a = in[3];
                for (int c = 0; c < 3; ++c) {
                    // Alpha 0 would divide by zero and alpha 255 needs no change, so both copy the
                    // colour as it is.
                    if (a == 0 || a == 255) {
                        out[c] = in[c];
                        continue;
                    }
                    // Fixed-point division by alpha. With alpha 128 the factor is 512, so a stored
                    // 64 gives 32768 and, after the shift, 128. A stored 128 gives 65536, which no
                    // longer fits the byte after shifting and is held at 255.
                    const unsigned scaled = in[c] * (65536 / a);
                    out[c] = scaled > 65535 ? 255 : static_cast<unsigned char>(scaled >> 8);
                }
                out[3] = static_cast<unsigned char>(a);
            }
        }
    }
    jgraphics_image_surface_unlockpixels_readonly(surface, pixels);
    return 0;
}

/* The video extension's matrix registered under the name, or null. */
t_object *namedMatrix(long ac, t_atom *av)
{
    // The extension's function pointer is loaded only once obex_vor_init has answered 1. With any
    // other answer both named matrix messages return -1.
    if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL || obex_vor_init() != 1)
        return nullptr;
    return ptr_vor_object_findregistered.load()(atom_getsym(av));
}

// Sends one message with one argument to a matrix and fills the remaining argument places with
// null. The matrix must come from namedMatrix, which has checked that the extension is there.
void *ask(t_object *matrix, const char *message, void *argument)
{
    return ptr_vor_object_method.load()(matrix, gensym(message), argument, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Must pass before copyCells touches the cells. The stride test keeps a row inside its own memory:
// 320 cells need at least 1280 bytes, and a negative stride is refused.
bool copyable(const t_sketch_matrix_info &info, const unsigned char *cells)
{
    return cells && info.type == gensym("char") && info.planecount == 4 && info.dimcount >= 2 && info.dim[0] >= 1 &&
           info.dim[0] <= 16384 && info.dim[1] >= 1 && info.dim[1] <= 16384 && info.dimstride[1] >= 4 * info.dim[0];
}

/* Cells are alpha, red, green, blue; pixels blue, green, red, alpha. */
template <bool toMatrix> void copyCells(t_sketch_image *x, const t_sketch_matrix_info &info, unsigned char *cells)
{
    // The smaller of the two sizes bounds the copy, so a matrix and an image that differ in size
    // share only their top left part and neither is overrun.
    const t_atom_long w = std::min<t_atom_long>(info.dim[0], x->native->width);
    const t_atom_long h = std::min<t_atom_long>(info.dim[1], x->native->height);
    for (t_atom_long y = 0; y < h; ++y) {
        unsigned char *cell = cells + y * info.dimstride[1];
        unsigned char *p = x->native->data + y * x->native->rowstride;
        // Both sides step 4 bytes a cell, while each row starts from its own stride, so padding at
        // the end of rows is skipped. A cell of 255, 10, 20, 30 corresponds to a pixel of 30, 20,
        // 10, 255.
        for (t_atom_long i = 0; i < w; ++i, cell += 4, p += 4) {
            if (toMatrix) {
                cell[0] = p[3];
                cell[1] = p[2];
                cell[2] = p[1];
                cell[3] = p[0];
            } else {
                p[0] = cell[3];
                p[1] = cell[2];
                p[2] = cell[1];
                p[3] = cell[0];
            }
        }
    }
}

// Setter of "size". One number makes a square. The old picture is discarded and not resampled,
// leaving opaque black; scaleMessage is the one that keeps the content.
t_zov_err imageSizeSet(t_sketch_image *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    x->width = atom_getlong(av);
    x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
    sketch_image_rebuild(x);
    return 0;
}

long readMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL)
        return -1;
    return sketch_image_fromfile(x, atom_getsym(av));
}

long setpixelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    // Colour components left out are 0 and a missing alpha is 1, so a position alone writes opaque
    // black.
    return sketch_native_image_setpixelfloat(x->native, integer(ac, av, 0), integer(ac, av, 1),
                                             static_cast<float>(number(ac, av, 2, 0)), static_cast<float>(number(ac, av, 3, 0)),
                                             static_cast<float>(number(ac, av, 4, 0)), static_cast<float>(number(ac, av, 5, 1)));
}

long getpixelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    // Opaque black is the starting value, so a component that the read does not write is answered
    // from here.
    float c[4] = {0, 0, 0, 1};
    sketch_native_image_getpixelfloat(x->native, integer(ac, av, 0), integer(ac, av, 1), c, c + 1, c + 2, c + 3);
    t_atom out[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, c[i]);
    // The array object is created only when the caller supplied a place for the result; otherwise
    // nothing would hold it.
    if (rv)
        atom_setobj(rv, atomarray_new(4, out));
    return 0;
}

long clearMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    sketch_native_image_clearfloat(x->native, static_cast<float>(number(ac, av, 0, 0)), static_cast<float>(number(ac, av, 1, 0)),
                                   static_cast<float>(number(ac, av, 2, 0)), static_cast<float>(number(ac, av, 3, 1)));
    return 0;
}

long clearchannelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    sketch_native_image_clearchannelfloat(x->native, channelArg(ac, av, 0), static_cast<float>(number(ac, av, 1, 1.0)));
    return 0;
}

// Sets each pixel's alpha by its colour distance from a key colour: the minimum alpha up to the
// tolerance, the maximum beyond tolerance plus fade, and a linear ramp between. The atoms are key
// red, green and blue, tolerance, fade, minimum and maximum. The colours themselves are not
// changed.
long alphachromaMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->native)
        return 0;
    auto unit = [&](long i, double fallback) { return std::clamp(number(ac, av, i, fallback), 0.0, 1.0); };
    const long kr = static_cast<long>(unit(0, 0) * 255), kg = static_cast<long>(unit(1, 0) * 255),
               kb = static_cast<long>(unit(2, 0) * 255);
    // Negative values count by their magnitude. The cap keeps the later product with 256 within
    // the range of long, even where long has 32 bits. A NaN passes through std::min here and is
    // caught by the self-comparisons below.
    const double tolerance = std::min(std::fabs(number(ac, av, 3, 0)), 1e6), fade = std::min(std::fabs(number(ac, av, 4, 0)), 1e6);
    const long m = static_cast<long>(unit(5, 0) * 255), M = static_cast<long>(unit(6, 1) * 255);
    const long T = tolerance == tolerance ? static_cast<long>(tolerance * 256) : 0;
    const long F = fade == fade ? static_cast<long>(fade * 256) : 0;
    for (int y = 0; y < x->native->height; ++y) {
        unsigned char *p = x->native->data + static_cast<size_t>(y) * x->native->rowstride;
        for (int i = 0; i < x->native->width; ++i, p += 4) {
            // The distance is the sum of three byte differences, 0 to 765, not a Euclidean length.
            // A tolerance of 1.0 becomes 256 on this scale, about one full channel.
            const long d = std::labs(p[2] - kr) + std::labs(p[1] - kg) + std::labs(p[0] - kb);
            long alpha;
            if (d <= T)
                alpha = m;
            else if (d >= T + F)
                alpha = M;
            else
                alpha = m + ((((d - T) * 256) / F * (M - m)) >> 8);
            p[3] = static_cast<unsigned char>(std::clamp(alpha, 0L, 255L));
        }
    }
    return 0;
}

// Shared by "copypixels" and "blendpixels". The blending form has an alpha as its second atom,
// which moves the positions and size one place along. An object that is no usable source answers 0
// and changes nothing.
long copyOrBlend(t_sketch_image *x, long ac, t_atom *av, bool blend)
{
    if (ac < 1)
        return 0;
    bool isSketch = false, fsaa = false;
    t_sketch_native_image *src = sourceImage(objectArg(ac, av), isSketch, fsaa);
    if (!src)
        return 0;
    const long first = blend ? 2 : 1;
    const float alpha = blend ? static_cast<float>(number(ac, av, 1, 1.0)) : 1.0f;
    const long flags = (blend ? SKETCH_COPY_BLEND : 0) | (isSketch ? SKETCH_COPY_ALPHA : 0) |
                       (isSketch && fsaa ? SKETCH_COPY_SRC_FSAA : 0);
    // Atoms left out read as 0, the same values fillFromImage passes. One width and height serve
    // both the destination and the source position.
    const t_atom_long dx = integer(ac, av, first), dy = integer(ac, av, first + 1), sx = integer(ac, av, first + 2),
                      sy = integer(ac, av, first + 3), w = integer(ac, av, first + 4), h = integer(ac, av, first + 5);
    return sketch_native_image_copypixels(x->native, src, flags, dx, dy, w, h, sx, sy, w, h, alpha);
}

long copypixelsMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av) { return copyOrBlend(x, ac, av, false); }
long blendpixelsMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av) { return copyOrBlend(x, ac, av, true); }

// Shared by "copychannel" and "blendchannel". Unlike copyOrBlend it accepts image objects only, so
// a sketch answers -1.
long channelCopy(t_sketch_image *x, long ac, t_atom *av, bool blend)
{
    t_object *o = objectArg(ac, av);
    if (!o || object_classname(o) != gensym("sketch_image"))
        return -1;
    auto *src = static_cast<t_sketch_native_image *>(object_method(o, gensym("getnative")));
    const long first = blend ? 2 : 1;
    const float amount = blend ? static_cast<float>(number(ac, av, 1, 1.0)) : 1.0f;
    const long flags = (blend ? SKETCH_CHANNEL_BLEND : 0) | (integer(ac, av, first + 2) != 0 ? SKETCH_CHANNEL_INVERT : 0);
    // The two channel atoms are handed on in reverse order: the later one goes first. Keep this
    // when changing the argument layout.
    return sketch_native_image_copychannel(x->native, src, flags, channelArg(ac, av, first + 1), channelArg(ac, av, first),
                                           amount);
}

long copychannelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av) { return channelCopy(x, ac, av, false); }
long blendchannelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av) { return channelCopy(x, ac, av, true); }

long flipMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    // Values left out count as 1, not as the 0 that integer would give. No arguments pass 1 and 1,
    // and a single 0 passes 0 and 1.
    sketch_native_image_flip(x->native, ac > 0 ? integer(ac, av, 0) : 1, ac > 1 ? integer(ac, av, 1) : 1);
    return 0;
}

long adjustchannelMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    sketch_native_image_adjustchannel(x->native, channelArg(ac, av, 0), static_cast<float>(number(ac, av, 1, 1.0)),
                                      static_cast<float>(number(ac, av, 2, 0.0)));
    return 0;
}

long swapxyMessage(t_sketch_image *x, t_symbol *, long, t_atom *)
{
    if (!x->native)
        return -1;
    // Rows and columns change places, so the result needs an image of its own with the dimensions
    // exchanged. If that cannot be made, the present picture stays in place.
    t_sketch_native_image *fresh = sketch_native_image_new(x->native->height, x->native->width);
    if (!fresh)
        return -1;
    sketch_native_image_swapxy(fresh, x->native);
    replaceNative(x, fresh);
    return 0;
}

long scaleMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    if (ac < 1)
        return 0;
    if (!x->native)
        return -1;
    // Each side is at least 4, and a single number is used for both: "scale 100" gives 100 by 100,
    // and "scale 2" gives 4 by 4.
    const t_atom_long w = std::max<t_atom_long>(4, integer(ac, av, 0));
    const t_atom_long h = std::max<t_atom_long>(4, ac > 1 ? integer(ac, av, 1) : w);
    t_sketch_native_image *fresh = sketch_native_image_new(static_cast<long>(std::min<t_atom_long>(w, 1 << 20)),
                                                           static_cast<long>(std::min<t_atom_long>(h, 1 << 20)));
    if (!fresh)
        return -1;
    // Both wraps must be set up and used before replaceNative frees the old image, since the
    // interpolation reads from it.
    t_bitwrap from{}, to{};
    sketch_native_image_to_bitwrap(x->native, &from);
    sketch_native_image_to_bitwrap(fresh, &to);
    const long result = bitwrap_interp(&from, &to, bitwrap_filter_default(nullptr, nullptr), 0);
    replaceNative(x, fresh);
    return result;
}

long fromnamedmatrixMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    t_object *matrix = namedMatrix(ac, av);
    if (!matrix)
        return -1;
    // The lock comes before the questions, so that the layout and the cell pointer belong to the
    // same state of the matrix. Its answer is kept because the closing "lock" message hands it
    // back.
    void *lock = ask(matrix, "lock", reinterpret_cast<void *>(1));
    // Zeroed so that a matrix that does not fill the record fails copyable, with its sizes of 0,
    // and is not read through leftover values.
    t_sketch_matrix_info info{};
    unsigned char *cells = nullptr;
    ask(matrix, "getinfo", &info);
    ask(matrix, "getdata", &cells);
    long result = -1;
    // The image is resized only once the record is accepted, so a refused matrix leaves the
    // picture untouched.
    if (copyable(info, cells)) {
        x->width = info.dim[0];
        x->height = info.dim[1];
        sketch_image_rebuild(x);
        if (x->native) {
            copyCells<false>(x, info, cells);
            result = 0;
        }
    }
    ask(matrix, "lock", lock);
    return result;
}

long tonamedmatrixMessage(t_sketch_image *x, t_symbol *, long ac, t_atom *av)
{
    t_object *matrix = namedMatrix(ac, av);
    if (!matrix || !x->native)
        return -1;
    t_sketch_matrix_info info{};
    // The matrix's own record is read first and only size, dimension count and type are
    // overwritten, so its other fields go back as they came.
    ask(matrix, "getinfo", &info);
    info.dim[0] = x->native->width;
    info.dim[1] = x->native->height;
    info.dimcount = 2;
    info.type = gensym("char");
    ask(matrix, "setinfo", &info);
    void *lock = ask(matrix, "lock", reinterpret_cast<void *>(1));
    // The layout is asked for again because the matrix decides what it made of the request, row
    // stride included. The copy relies on this answer and not on the values sent.
    t_sketch_matrix_info now{};
    unsigned char *cells = nullptr;
    ask(matrix, "getinfo", &now);
    ask(matrix, "getdata", &cells);
    long result = -1;
    if (copyable(now, cells)) {
        copyCells<true>(x, now, cells);
        result = 0;
    }
    ask(matrix, "lock", lock);
    return result;
}

// The pointer is lent, not given: x still owns the image, and the next rebuild or replacement
// frees it. Callers must fetch it anew for each use.
void *getnativeMessage(t_sketch_image *x) { return x->native; }
// The surface belongs to x, which destroys it in dropSurface. A failed creation leaves null, so
// the next call tries again.
void *getImageSurfaceMessage(t_sketch_image *x)
{
    if (!x->surface)
        x->surface = sketch_image_createsurfacefromoffscreen(x);
    return x->surface;
}

} // namespace

extern "C" {

// Release function of the surfaces created below. It receives the pixel block, which must live
// exactly as long as the surface that draws from it.
void sketch_image_freesurfacememory(void *block) { sysmem_freeptr(block); }

t_jsurface *sketch_image_createsurfacefromoffscreen(t_sketch_image *x)
{
    if (!x->native)
        return nullptr;
    // A native row stride may be negative, with rows running backwards in memory. The copy has a
    // positive stride of the same size, so the two row addresses are computed separately.
    const int stride = std::abs(x->native->rowstride), h = x->native->height, w = x->native->width;
    auto *block = reinterpret_cast<unsigned char *>(sysmem_newptr(static_cast<t_ptr_uint>(stride) * h));
    if (!block)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        const unsigned char *in = x->native->data + static_cast<size_t>(y) * x->native->rowstride;
        unsigned char *out = block + static_cast<size_t>(y) * stride;
        for (int i = 0; i < w; ++i, in += 4, out += 4) {
            // Premultiplies, the reverse of what fillFromSurface does: 200 at alpha 128 becomes
            // 25600 >> 8, which is 100.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((in[c] * in[3]) >> 8);
            out[3] = in[3];
        }
    }
    t_jsurface *s = jgraphics_image_surface_create_for_data(block, JGRAPHICS_FORMAT_ARGB32, w, h, stride,
                                                            zov::asMethod(&sketch_image_freesurfacememory), block);
    // Without a surface nothing would call the release function, so the block is freed here.
    if (!s)
        sysmem_freeptr(block);
    return s;
}

// Replaces the image by an opaque black one of the size in width and height, which callers set
// beforehand. The surface goes too, as it shows the old pixels. On failure native is left null,
// which is why users of its fields test it first.
void sketch_image_rebuild(t_sketch_image *x)
{
    dropSurface(x);
    sketch_native_image_free(x->native);
    // The clamp comes before the narrowing cast. Where long has 32 bits, a width of 2^32 + 32
    // would otherwise wrap to 32 and look valid.
    x->native = sketch_native_image_new(static_cast<long>(std::clamp<t_atom_long>(x->width, -1, 1 << 20)),
                                        static_cast<long>(std::clamp<t_atom_long>(x->height, -1, 1 << 20)));
    if (!x->native) {
        object_error(&x->ob, "sketch_image: could not create image");
        return;
    }
    sketch_native_image_clearfloat(x->native, 0, 0, 0, 1);
}

long sketch_image_fromfile(t_sketch_image *x, t_symbol *name)
{
    char buffer[2048];
    // The search works on a copy because locatefile_extended may change the name it is given, and
    // a symbol's text is shared by all its users.
    strncpy_zero(buffer, name->s_name, sizeof buffer);
    short path = 0;
    uint32_t type = 0;
    // A name of 2048 characters or more was cut short by the copy. It is refused before the
    // search, which could otherwise find a different file.
    if (std::strlen(name->s_name) >= sizeof buffer || locatefile_extended(buffer, &path, &type, nullptr, 0) != 0) {
        object_error(&x->ob, "sketch_image: can't find file %s", name->s_name);
        return -1;
    }
    t_sketch_native_image *fresh = sketch_native_image_from_file(buffer, path);
    if (!fresh)
        return -1;
    // Reached only with a loaded image, so a missing or unreadable file leaves the present picture
    // as it was.
    replaceNative(x, fresh);
    return 0;
}

// Chooses the reader by the class of the source. A null source or one of another class leaves a
// blank image of the present size and answers -1.
long sketch_image_fromobject(t_sketch_image *x, t_object *source)
{
    t_symbol *cls = source ? object_classname(source) : nullptr;
    if (cls == gensym("mgraphics") || cls == gensym("mgraphics_pattern"))
        return fillFromSurface(x, static_cast<t_jsurface *>(object_method(source, gensym("get_surface_private"))));
    bool isSketch = false, fsaa = false;
    if (cls == gensym("sketch_image") || cls == gensym("sketch"))
        return fillFromImage(x, sourceImage(source, isSketch, fsaa), isSketch, fsaa);
    sketch_image_rebuild(x);
    return -1;
}

t_sketch_image *sketch_image_new(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<t_sketch_image *>(object_alloc(g_imageClass));
    if (!x)
        return nullptr;
    x->width = x->height = 32;
    t_object *source = nullptr;
    t_symbol *file = nullptr;
    // An optional object or file name comes first and is stepped over, so the size that may follow
    // is read from atom 0 in every form.
    if (ac >= 1 && atom_gettype(av) == ATOM_OBJECT) {
        source = static_cast<t_object *>(atom_getobj(av));
        ++av;
        --ac;
    } else if (ac >= 1 && atom_gettype(av) == ATOM_SYMBOL) {
        file = atom_getsym(av);
        ++av;
        --ac;
    }
    if (ac >= 1) {
        // Sizes below 1 are raised to 1, and one number makes a square. Without numbers the 32 by
        // 32 default holds. A source that is read successfully replaces this size with its own.
        x->width = std::max<t_atom_long>(1, integer(ac, av, 0));
        x->height = std::max<t_atom_long>(1, ac >= 2 ? integer(ac, av, 1) : x->width);
    }
    if (source)
        sketch_image_fromobject(x, source);
    else if (file)
        sketch_image_fromfile(x, file);
    else
        sketch_image_rebuild(x);
    return x;
}

void sketch_image_free(t_sketch_image *x)
{
    dropSurface(x);
    sketch_native_image_free(x->native);
    x->native = nullptr;
}

void sketch_image_init(void)
{
    if (g_imageClass)
        return;
    t_class *c = class_new("sketch_image", zov::asMethod(&sketch_image_new), zov::asMethod(&sketch_image_free),
                           sizeof(t_sketch_image), nullptr, ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_sketch_image, obex));
    // The attribute sees two consecutive longs starting at width, so height must directly follow
    // width in t_sketch_image. Setting goes through imageSizeSet, because new numbers alone would
    // not match the allocated pixels.
    class_addattr(c, attr_offset_array_new("size", gensym("long"), 2, 0, nullptr, zov::asMethod(&imageSizeSet), 0,
                                           offsetof(t_sketch_image, width)));
    const struct {
        method m;
        const char *name;
    } messages[] = {{zov::asMethod(&readMessage), "read"},
                    {zov::asMethod(&setpixelMessage), "setpixel"},
                    {zov::asMethod(&clearMessage), "clear"},
                    {zov::asMethod(&clearchannelMessage), "clearchannel"},
                    {zov::asMethod(&alphachromaMessage), "alphachroma"},
                    {zov::asMethod(&copypixelsMessage), "copypixels"},
                    {zov::asMethod(&blendpixelsMessage), "blendpixels"},
                    {zov::asMethod(&copychannelMessage), "copychannel"},
                    {zov::asMethod(&blendchannelMessage), "blendchannel"},
                    {zov::asMethod(&flipMessage), "flip"},
                    {zov::asMethod(&adjustchannelMessage), "adjustchannel"},
                    {zov::asMethod(&swapxyMessage), "swapxy"},
                    {zov::asMethod(&scaleMessage), "scale"},
                    {zov::asMethod(&fromnamedmatrixMessage), "fromnamedmatrix"},
                    {zov::asMethod(&tonamedmatrixMessage), "tonamedmatrix"}};
    for (const auto &m : messages)
        class_addmethod(c, m.m, m.name, ATOM_VARLIST, 0);
    // Registered apart from the table because its handler takes a fifth parameter, the atom that
    // receives the result.
    class_addmethod(c, zov::asMethod(&getpixelMessage), "getpixel", ATOM_VARLIST_RESULT, 0);
    // These two return bare pointers and not atoms. The code above reaches "getnative" through
    // object_method when it takes another object's image as a source.
    class_addmethod(c, zov::asMethod(&getnativeMessage), "getnative", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getImageSurfaceMessage), "get_image_surface", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_imageClass = c;
    for (const char *name : {"sketch_image", "sketch", "fsaa", "getnative", "blendpixels", "blendchannel", "red",
                             "green", "blue", "alpha", "mgraphics", "mgraphics_pattern", "get_surface_private"})
        gensym(name);
}

} // extern "C"
