/* The records behind the drawing interface and the helpers its files share: device rounding,
   saturating truncation, the guard on coordinates the renderer cannot take, the toolkit
   matrix conversion. */
#ifndef ZOV_GRAPHICS_GRAPHICSINTERNAL_H
#define ZOV_GRAPHICS_GRAPHICSINTERNAL_H

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "toolkit/font.h"

struct _jsurface {
    juce::Image image;                  /* null for a surface that wraps a caller's Graphics */
    juce::Graphics *graphics = nullptr; /* where drawing into this surface goes */
    int ownsGraphics = 0;
    double paintWidth = 0;
    double paintHeight = 0;
    double offsetX = 0;
    double offsetY = 0;
    std::atomic<long> references{1}; /* of a cached surface: changed only under the cache's lock */
    std::string key;                 /* "%s_%d" in the file cache, empty when not cached */
    /* The pixel access a lock opened; declared last, so it ends before the image goes. */
    std::unique_ptr<juce::Image::BitmapData> locked;
};

struct _jfont {
    int references = 1;
    zov::toolkit::Font font;
};

struct _jtextlayout {
    juce::GlyphArrangement glyphs;
    t_jrgba colour{0.0, 0.0, 0.0, 1.0};
};

struct _jpattern {
    virtual ~_jpattern() = default;
    virtual int getType() const = 0;
    /* The fill type for drawing with T = source transform followed by base transform; kept by
       the pattern until the next call. Null when the pattern draws nothing. */
    virtual juce::FillType *getFillType(const juce::AffineTransform &t, double opacity) = 0;
    void clearFillType() { fill.reset(); }

    std::atomic<int> references{1};
    juce::AffineTransform matrix;
    int extend = 0;
    std::unique_ptr<juce::FillType> fill;
};

struct t_jpattern_solid : _jpattern {
    t_jpattern_solid(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}
    int getType() const override { return JGRAPHICS_PATTERN_TYPE_SOLID; }
    juce::FillType *getFillType(const juce::AffineTransform &t, double opacity) override;
    double r, g, b, a;
};

struct t_jpattern_image : _jpattern {
    explicit t_jpattern_image(t_jsurface *s);
    ~t_jpattern_image() override;
    int getType() const override { return JGRAPHICS_PATTERN_TYPE_SURFACE; }
    juce::FillType *getFillType(const juce::AffineTransform &t, double opacity) override;
    t_jsurface *surface;
    juce::Image image;
};

struct t_jpattern_gradient : _jpattern {
    int getType() const override { return JGRAPHICS_PATTERN_TYPE_LINEAR + (gradient.isRadial ? 1 : 0); }
    juce::FillType *getFillType(const juce::AffineTransform &t, double opacity) override;
    void addStop(double offset, double r, double g, double b, double a);
    void getColorAtDistance(double distance, t_jrgba *out) const;
    /* The gradient as drawn: a first stop above 0 repeated at 0. */
    juce::ColourGradient drawable() const;
    juce::ColourGradient gradient;
    double innerProportion = 0; /* concentric radial gradients: stops live in [inner, 1] */
};

struct _jpath {
    juce::Path path;
};

/* Drawing parameters; copied by save. */
struct t_jgraphics_state {
    t_jgraphics_state() = default;
    t_jgraphics_state(const t_jgraphics_state &other);
    t_jgraphics_state &operator=(const t_jgraphics_state &) = delete;
    ~t_jgraphics_state();

    t_jsurface *surface = nullptr;
    juce::AffineTransform base;
    juce::AffineTransform user;
    juce::AffineTransform inverse;
    juce::AffineTransform source;
    double factors[8] = {1, 0, 1, 0, 1, 0, 1, 0}; /* per channel r, g, b, a: factor then offset */
    int fillRule = 0;
    int cap = 0;
    int join = 0;
    double lineWidth = 1.0;
    std::vector<float> dashes;
    double dashOffset = 0;
    t_jfont font;
    t_jpattern *sourcePattern = nullptr;
    juce::Colour colour{juce::Colours::black};
};

struct _jgraphics {
    t_jgraphics_state *state = nullptr;
    juce::Path path;
    std::vector<t_jgraphics_state *> stack;
    t_jsurface *target = nullptr;
    long long references = 1;
    unsigned long long serial = 0; /* this context's number among all made; never reused */
};

namespace zov::graphics {

/* The serial of a context that still exists, or 0 for one destroyed (or never made): holders
   that outlive a paint keep the pointer with its serial and ask before drawing, since a new
   context may be made at a destroyed one's address. Any thread. */
unsigned long long liveContextSerial(const t_jgraphics *g);

/* The coordinates the renderer is given stay within this many units of the origin: its edge
   tables hold 1/256 units in an int and subtract them, which overflows beyond 2^22. */
constexpr float kCoordinateLimit = 4194304.0f; /* 2^22 */

/* Truncation towards zero into an int, saturating; NaN gives 0. */
int truncated(double v);
/* Device rounding, saturating; NaN gives 0. */
int devicePixel(double v);
/* An integer rectangle from a corner and a size, both ends kept within the range the
   renderer's fixed-point edge tables can hold (they scale pixels by 256 and subtract them in an int). */
juce::Rectangle<int> pixelRectangle(int x, int y, int width, int height);
/* Whether every coordinate of the box is finite and within kCoordinateLimit. */
bool drawable(const juce::Rectangle<float> &bounds);
/* Whether every point of the path is finite and, mapped through t, within kCoordinateLimit.
   Every path that reaches the renderer or is flattened is checked so: its bounds skip a NaN
   point that is not its first, which the renderer's edge tables would convert to an int. */
bool drawable(const juce::Path &path, const juce::AffineTransform &t = {});

/* Adds the element the iterator stands on to a path. */
void appendElement(juce::Path &to, const juce::Path::Iterator &element);

juce::AffineTransform toJuce(const t_jmatrix &m);
void fromJuce(const juce::AffineTransform &t, t_jmatrix *m);

juce::Graphics *graphicsOf(const t_jgraphics *g);
/* Whether every pixel the Graphics may paint maps into image coordinates the renderer can
   step through (within 2^22 pixels) under the image's transform. */
bool imageReachable(const juce::Graphics &graphics, const juce::AffineTransform &imageToGraphics);
/* Installs the source's fill type on the Graphics; false when the source draws nothing. */
bool applySource(t_jgraphics *g, double alpha);
/* T: user transform followed by base transform. */
juce::AffineTransform userToGraphics(const t_jgraphics *g);

t_jsurface *makeSurface(juce::Image image);

/* An ARGB image over rows the caller owns and keeps alive as long as any copy of the image. */
juce::Image imageOverMemory(unsigned char *pixels, int width, int height, int lineStride);

/* Calls read with a readable file's name and path id: a collective's file (path above 0) is
   copied to a temporary file first (its failure posts the one console line) and deleted after.
   False without calling read for names over 2,047 bytes, a failed copy or a missing file. */
bool readImageFile(const char *filename, short path, const std::function<void(const char *name, short path)> &read);

/* A method found by name, called through its real type. */
template <typename Fn> Fn methodAs(method m) { return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m)); }
/* A patcher view's screen point for a canvas point ("canvastoscreen"); false without a view
   that answers it. Views live in a layer above this one. */
bool canvasToScreen(t_object *view, double x, double y, long &sx, long &sy);

/* A UTF-8 text for the toolkit: invalid sequences become U+FFFD; null gives the empty text. */
juce::String textOf(const char *utf8);
/* The shared checkerboard, built once. */
t_jsurface *checkerboard();

} // namespace zov::graphics

#endif
