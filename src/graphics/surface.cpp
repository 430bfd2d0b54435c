/* Image surfaces: a toolkit Image with the Graphics that draws into it, a reference count,
   and the cache that shares file images by "<name>_<path id>". The cache holds no reference:
   a cached surface's count changes only under the cache's lock, so the last destroy and a
   new request for the same key cannot cross. Surfaces over a caller's Graphics (component
   paint) have no image and never own their Graphics. */

#include "graphics/graphicsinternal.h"

#include <map>
#include <mutex>

#include "files/filekinds.h"
#include "files/pathnames.h"

namespace {

struct Surfaces {
    std::mutex lock; // guards the table and the count of every cached surface
    std::map<std::string, t_jsurface *> table; // "%s_%d": name and path id
};

Surfaces &surfaces()
{
    static Surfaces *const s = new Surfaces;
    return *s;
}

constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 1LL << 26;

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

void freeSurface(t_jsurface *s)
{
    if (s->ownsGraphics)
        delete s->graphics;
    delete s;
}

} // namespace

namespace zov::graphics {

t_jsurface *makeSurface(juce::Image image)
{
    auto *s = new t_jsurface;
    s->image = std::move(image);
    return s;
}

void *loadImageSurface(const char *file, short path) { return jgraphics_image_surface_create_referenced(file, path); }

long surfaceReferences(const t_jsurface *s) { return s ? s->references.load() : 0; }

void installSeams()
{
    zov::files::KindSeams seams{};
    seams.loadImage = &loadImageSurface;
    zov::files::setKindSeams(seams);
    installFontMeasurer();
}

} // namespace zov::graphics

extern "C" {

t_jsurface *jgraphics_image_surface_create(int format, int width, int height)
{
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (width > kMaxSide || height > kMaxSide || static_cast<long long>(width) * height > kMaxPixels)
        return nullptr;
    return zov::graphics::makeSurface(juce::Image(toolkitFormat(format), width, height, true));
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, short path)
{
    if (!filename)
        return nullptr;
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
    char real[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path, filename, real) != 0)
        return nullptr;
    juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(juce::String::fromUTF8(real)));
    if (!image.isValid())
        return nullptr;
    if (image.getFormat() == juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    std::lock_guard<std::mutex> hold(s.lock);
    // Another thread may have made it meanwhile: one surface per key.
    t_jsurface *&slot = s.table[key];
    if (slot) {
        ++slot->references;
    } else {
        slot = zov::graphics::makeSurface(image);
        slot->key = key;
    }
    return slot;
}

t_jsurface *jgraphics_surface_reference(t_jsurface *s)
{
    if (!s)
        return nullptr;
    if (s->key.empty()) {
        ++s->references;
    } else {
        std::lock_guard<std::mutex> hold(surfaces().lock);
        ++s->references;
    }
    return s;
}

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

} // extern "C"

juce::Image *jgraphics_image_from_surface(t_jsurface *s) { return s ? &s->image : nullptr; }
