/* Image surfaces: a toolkit Image with the Graphics that draws into it, a reference count,
   and the cache that shares file images by "<name>_<path id>". The cache holds no reference:
   a cached surface's count changes only under the cache's lock, so the last destroy and a
   new request for the same key cannot cross. Surfaces over a caller's Graphics (component
   paint) have no image and never own their Graphics. Pixel locks, clearing, scrolling and
   drawing a surface into a context live here too; reading and writing image files in
   surfacefiles.cpp, caller memory in surfacememory.cpp. */

#include "graphics/graphicsinternal.h"
#include "graphics/jsvg.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "files/filekinds.h"
#include "graphics/imagecodecs.h"
#include "graphics/viewcontext.h"

namespace {

struct Surfaces {
    std::mutex lock; // guards the table and the count of every cached surface
    std::map<std::string, t_jsurface *> table; // "%s_%d": name and path id
};

// Allocated once and never deleted, so surfaces destroyed while static objects go away still find
// the lock and table.
Surfaces &surfaces()
{
    static Surfaces *const s = new Surfaces;
    return *s;
}

/* Names longer than this are not found, never cut into another file's name. */
constexpr size_t kMaxName = 2047;

juce::Image::PixelFormat toolkitFormat(int format)
{
    switch (format) {
    case JGRAPHICS_FORMAT_RGB24:
        return juce::Image::RGB;
    case JGRAPHICS_FORMAT_A8:
        return juce::Image::SingleChannel;
    default:
        return juce::Image::ARGB;
    }
}

// The pixel lock and the Graphics both refer to the image, so they go before it. A surface over a
// caller's Graphics only drops the pointer. A cached surface must be out of the table first.
void freeSurface(t_jsurface *s)
{
    s->locked.reset();
    if (s->ownsGraphics)
        delete s->graphics;
    delete s;
}

/* The rectangle within the image, or an empty one. */
juce::Rectangle<int> withinImage(const t_jsurface *s, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    return zov::graphics::pixelRectangle(x, y, width, height).getIntersection(s->image.getBounds());
}

// One lock per surface: a new one ends the one before, even when its own rectangle turns out
// empty. The pointer is to the first pixel of the clipped rectangle: x -5 with width 20 gives
// column 0 and 15 columns. On null the strides are left unwritten.
unsigned char *lock(t_jsurface *s, int x, int y, int width, int height, int *linestride, int *pixelstride,
                    juce::Image::BitmapData::ReadWriteMode mode)
{
    if (!s || !s->image.isValid())
        return nullptr;
    s->locked.reset();
    const juce::Rectangle<int> r = withinImage(s, x, y, width, height);
    if (r.isEmpty())
        return nullptr;
    s->locked = std::make_unique<juce::Image::BitmapData>(s->image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), mode);
    if (linestride)
        *linestride = s->locked->lineStride;
    if (pixelstride)
        *pixelstride = s->locked->pixelStride;
    return s->locked->data;
}

/* Scrolling stays where the toolkit's section move adds and subtracts its ints safely. */
int boundedShift(int v)
{
    constexpr int limit = 1 << 22;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

} // namespace

namespace zov::graphics {

// The surface starts without a cache key, so its count is changed without the cache's lock.
t_jsurface *makeSurface(juce::Image image)
{
    auto *s = new t_jsurface;
    s->image = std::move(image);
    return s;
}

// Fits the cached loader to the file module's hook; the caller gets a counted reference to give
// back with jgraphics_surface_destroy.
void *loadImageSurface(const char *file, short path) { return jgraphics_image_surface_create_referenced(file, path); }

long surfaceReferences(const t_jsurface *s) { return s ? s->references.load() : 0; }

void installSeams()
{
    zov::files::KindSeams seams{};
    seams.loadImage = &loadImageSurface;
    zov::files::setKindSeams(seams);
    installFontMeasurer();
    installTextFieldDrawing();
    installSvgImageHooks();
    installSvgSuffix();
    installPictureSuffixes();
    installInterfaceColourLookup();
}

} // namespace zov::graphics

using zov::graphics::devicePixel;

extern "C" {

t_jsurface *jgraphics_image_surface_create(int format, int width, int height)
{
    // Sizes below 1 become 1; a size that imageSizeAllowed refuses gives null. The last argument
    // of the image clears its pixels.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (!zov::graphics::imageSizeAllowed(width, height))
        return nullptr;
    return zov::graphics::makeSurface(juce::Image(toolkitFormat(format), width, height, true));
}

// Returns the cached surface for this name and path with one more reference, or loads it. The file
// is read without the lock, so other threads are not held up, and the table is searched again
// afterwards.
t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, short path)
{
    if (!filename || std::strlen(filename) > kMaxName)
        return nullptr;
    // a.png with path 3 becomes a.png_3.
    const std::string key = std::string(filename) + "_" + std::to_string(path);
    Surfaces &s = surfaces();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto found = s.table.find(key);
        if (found != s.table.end()) {
            ++found->second->references;
            return found->second;
        }
    }
    t_jsurface *made = jgraphics_image_surface_create_from_file(filename, path);
    // A failed load leaves no entry, so the next request tries again.
    if (!made)
        return nullptr;
    std::unique_lock<std::mutex> hold(s.lock);
    // Another thread may have made it meanwhile: one surface per key.
    t_jsurface *&slot = s.table[key];
    // The surface already in the table is used, and the one just made, which never entered it, is
    // freed outside the lock. slot stays valid after the unlock, since map entries do not move and
    // the reference just taken keeps this one from being erased.
    if (slot) {
        ++slot->references;
        hold.unlock();
        freeSurface(made);
    } else {
        slot = made;
        // From here on the key sends reference and destroy through the lock.
        slot->key = key;
    }
    return slot;
}

t_jsurface *jgraphics_surface_reference(t_jsurface *s)
{
    if (!s)
        return nullptr;
    // An empty key means the surface is not in the table, so the atomic count is enough by itself.
    if (s->key.empty()) {
        ++s->references;
    } else {
        std::lock_guard<std::mutex> hold(surfaces().lock);
        ++s->references;
    }
    return s;
}

// Dropping to 0 and leaving the table happen under one lock, so a request finds either a surface
// still counted or no entry. The freeing itself waits until the lock is released.
void jgraphics_surface_destroy(t_jsurface *s)
{
    if (!s)
        return;
    if (s->key.empty()) {
        if (--s->references == 0)
            freeSurface(s);
        return;
    }
    Surfaces &cache = surfaces();
    std::unique_lock<std::mutex> hold(cache.lock);
    if (--s->references > 0)
        return;
    cache.table.erase(s->key);
    hold.unlock();
    freeSurface(s);
}

int jgraphics_image_surface_get_width(t_jsurface *s) { return s ? s->image.getWidth() : 0; }

int jgraphics_image_surface_get_height(t_jsurface *s) { return s ? s->image.getHeight() : 0; }

void jgraphics_image_surface_set_pixel(t_jsurface *s, int x, int y, t_jrgba color)
{
    if (s && s->image.isValid())
        s->image.setPixelAt(x, y, juce_color_from_jrgba(&color));
}

void jgraphics_image_surface_get_pixel(t_jsurface *s, int x, int y, t_jrgba *color)
{
    if (!color)
        return;
    *color = jrgba_from_juce_color(s && s->image.isValid() ? s->image.getPixelAt(x, y) : juce::Colour());
}

// setOrigin moves relative to the present origin, so only the difference is passed: from 10 to 25
// moves by 15. Without a Graphics the offset is only stored.
void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y)
{
    if (!s)
        return;
    if (s->graphics)
        s->graphics->setOrigin(devicePixel(x - s->offsetX), devicePixel(y - s->offsetY));
    s->offsetX = x;
    s->offsetY = y;
}

void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y)
{
    if (x)
        *x = s ? s->offsetX : 0;
    if (y)
        *y = s ? s->offsetY : 0;
}

unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, int x, int y, int width, int height,
                                                  int *linestride, int *pixelstride)
{
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readWrite);
}

const unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, int x, int y, int width, int height,
                                                                 int *linestride, int *pixelstride)
{
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readOnly);
}

// The pointer is not looked at: a surface has one lock at most, and releasing it ends the use of
// its address.
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *)
{
    if (s)
        s->locked.reset();
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, const unsigned char *)
{
    if (s)
        s->locked.reset();
}

void jgraphics_image_surface_clear(t_jsurface *s, int x, int y, int width, int height)
{
    if (!s || !s->image.isValid())
        return;
    const juce::Rectangle<int> r = withinImage(s, x, y, width, height);
    if (!r.isEmpty())
        s->image.clear(r, juce::Colours::transparentBlack);
}

// invalid receives a new path, the caller's to free, of the part of the area that the moved pixels
// do not cover: a 100 by 50 area moved 10 right leaves a strip 10 wide at its left. If the surface
// has no image, *invalid is not written.
void jgraphics_image_surface_scroll(t_jsurface *s, int x, int y, int width, int height, int dx, int dy,
                                    t_jpath **invalid)
{
    if (!s || !s->image.isValid())
        return;
    const juce::Rectangle<int> area = zov::graphics::pixelRectangle(x, y, width, height);
    // Bounded before both uses, so the reported region matches the move that is made.
    dx = boundedShift(dx);
    dy = boundedShift(dy);
    if (invalid) {
        juce::RectangleList<int> uncovered(area);
        uncovered.subtract(area.translated(dx, dy));
        *invalid = new t_jpath;
        (*invalid)->path = uncovered.toPath();
    }
    if (!area.isEmpty())
        s->image.moveImageSection(area.getX() + dx, area.getY() + dy, area.getX(), area.getY(), area.getWidth(),
                                  area.getHeight());
}

// Only two corners go through the transform, so the target is an upright box of whole pixels;
// rotation or shear changes its size and place but does not turn the image.
void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect src, t_rect dst)
{
    if (!g || !s || !s->image.isValid())
        return;
    juce::Graphics *graphics = zov::graphics::graphicsOf(g);
    if (!graphics)
        return;
    const juce::AffineTransform t = zov::graphics::userToGraphics(g);
    float x1 = static_cast<float>(dst.x), y1 = static_cast<float>(dst.y);
    float x2 = static_cast<float>(dst.x + dst.width), y2 = static_cast<float>(dst.y + dst.height);
    t.transformPoint(x1, y1);
    t.transformPoint(x2, y2);
    const juce::Rectangle<int> to = zov::graphics::pixelRectangle(devicePixel(x1), devicePixel(y1),
                                                                  devicePixel(x2 - x1), devicePixel(y2 - y1));
    const juce::Rectangle<int> from = zov::graphics::pixelRectangle(devicePixel(src.x), devicePixel(src.y),
                                                                    devicePixel(src.width), devicePixel(src.height));
    if (to.isEmpty() || from.isEmpty())
        return;
    // The toolkit scales the whole source rectangle, even the part outside the image.
    const auto scale = juce::AffineTransform::scale(static_cast<float>(to.getWidth()) / static_cast<float>(from.getWidth()),
                                                    static_cast<float>(to.getHeight()) / static_cast<float>(from.getHeight()))
                           .translated(static_cast<float>(to.getX()), static_cast<float>(to.getY()));
    if (!zov::graphics::imageReachable(*graphics, scale))
        return;
    // drawImage takes the opacity of this colour, so the context's alpha fades the image.
    graphics->setColour(g->state->colour);
    graphics->drawImage(s->image, to.getX(), to.getY(), to.getWidth(), to.getHeight(), from.getX(), from.getY(),
                        from.getWidth(), from.getHeight());
}

// Only the position of user (0, 0) is transformed; scale and rotation do not touch the image,
// which is drawn at its own size.
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s)
{
    if (!g || !s || !s->image.isValid())
        return;
    juce::Graphics *graphics = zov::graphics::graphicsOf(g);
    if (!graphics)
        return;
    float x = 0, y = 0;
    zov::graphics::userToGraphics(g).transformPoint(x, y);
    // Halves to the even neighbour; the position stays where the renderer's edge tables fit.
    constexpr float limit = 1 << 21;
    // Written as a negated test so that a NaN position is refused as well.
    if (!(std::fabs(x) <= limit && std::fabs(y) <= limit))
        return;
    graphics->setColour(g->state->colour);
    // 2.5 goes to 2 and 3.5 to 4.
    graphics->drawImageAt(s->image, static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)));
}

} // extern "C"

// Borrowed: the pointer lasts only as long as the surface.
juce::Image *jgraphics_image_from_surface(t_jsurface *s) { return s ? &s->image : nullptr; }

// Copying a juce::Image shares its pixels, so drawing into this surface also changes the caller's
// image.
t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image)
{
    return zov::graphics::makeSurface(image);
}
