/* jgraphics_image_surface_create_referenced decodes a file through the toolkit (PNG, JPEG, GIF)
   into a surface shared under "<name>_<path id>" with a reference count; imageSurfaceRelease
   drops one. Only size and references are read here; drawing is the graphics layer's. */

#include "files/imagesurface.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <mutex>
#include <string>

#include "files/pathnames.h"

struct _jsurface {
    juce::Image image;
    std::string key;
    long references = 0; // guarded by Surfaces::lock
};

namespace {

struct Surfaces {
    std::mutex lock; // guards the table and every surface's references
    std::map<std::string, t_jsurface *> table; // "%s_%d": name and path id
};

Surfaces &surfaces()
{
    static Surfaces *const s = new Surfaces;
    return *s;
}

} // namespace

extern "C" t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, short path)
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
    std::lock_guard<std::mutex> hold(s.lock);
    // Another thread may have made it meanwhile: one surface per key.
    t_jsurface *&slot = s.table[key];
    if (!slot)
        slot = new t_jsurface{image, key};
    ++slot->references;
    return slot;
}

namespace zov::files {

int imageSurfaceWidth(const t_jsurface *surface)
{
    return surface ? surface->image.getWidth() : 0;
}

int imageSurfaceHeight(const t_jsurface *surface)
{
    return surface ? surface->image.getHeight() : 0;
}

long imageSurfaceReferences(const t_jsurface *surface)
{
    if (!surface)
        return 0;
    std::lock_guard<std::mutex> hold(surfaces().lock);
    return surface->references;
}

void imageSurfaceRelease(t_jsurface *surface)
{
    if (!surface)
        return;
    Surfaces &s = surfaces();
    std::lock_guard<std::mutex> hold(s.lock);
    if (--surface->references > 0)
        return;
    s.table.erase(surface->key);
    delete surface;
}

} // namespace zov::files
