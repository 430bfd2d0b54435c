/* Vector images: SVG documents read into the toolkit's Drawable tree, a cache of them by
   name, drawing them into contexts, and recoloured copies (a map from source colours to
   fills applied to every shape of a copy). */
#ifndef ZOV_GRAPHICS_JSVG_H
#define ZOV_GRAPHICS_JSVG_H

#include "graphics/jgraphics.h"
#include "zov/jsvg.h"

#ifdef __cplusplus
#include <cstdint>
#include <unordered_map>
namespace juce {
class Drawable;
}
extern "C" {
#endif

#ifdef __cplusplus
}

/* The copy's Drawable; *out receives the new t_jsvg (null pointer allowed). */
juce::Drawable *jsvg_remap_perform(t_jsvg_remap *remap, t_jsvg **out);
/* The cached SVG's Drawable, or null with *out unchanged. */
juce::Drawable *jsvg_load_drawable(t_symbol *name, juce::Drawable **out);

namespace juce {
class Colour;
}

namespace zov::graphics {
/* Gives the SVG reader this layer's image decoders and size limit (from installSeams). */
void installSvgImageHooks();
/* Gives the file layer the suffix ".svg" of the type 'svg ' (from installSeams). */
void installSvgSuffix();
} // namespace zov::graphics

/* Recolours copies of a Drawable: every plain-colour fill or stroke whose ARGB value (all 32
   bits) is in the map becomes the map's fill, laid out over the box (0, 0, 100, 100) of the
   shape's coordinates, or the dictionary's own "width" and "height". The Drawable is not
   owned; the fill dictionaries are. */
class DrawableRemapper {
public:
    explicit DrawableRemapper(juce::Drawable *drawable);
    ~DrawableRemapper();
    DrawableRemapper(const DrawableRemapper &) = delete;
    DrawableRemapper &operator=(const DrawableRemapper &) = delete;

    void setDrawable(juce::Drawable *drawable) { source = drawable; }
    void setMapColor(const juce::Colour &from, const juce::Colour &to);
    /* The map takes the dictionary; the two doubles are not read. */
    void setMapDictionary(const juce::Colour &from, t_dictionary *fill, double, double);
    void clear();
    /* A new copy of the Drawable with the map applied (the caller owns it); null without one. */
    juce::Drawable *copyAndRemap();
    void remapInternal(juce::Drawable *d);

private:
    void remap(juce::Drawable *d, int depth);
    juce::Drawable *source;
    std::unordered_map<uint32_t, t_dictionary *> map;
};

#endif

#endif
