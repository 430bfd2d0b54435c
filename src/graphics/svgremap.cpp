/* Recolouring copies of vector images. Colours match on all 32 bits, alpha included; gradient
   and image fills stay. The walk goes as deep as the SVG reader's nesting limit and no deeper,
   as a tree built in code may be deeper than any document. */

#include "graphics/jsvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "data/dictionary.h"
#include "graphics/graphicsinternal.h"
#include "object/objects.h"

namespace {

constexpr int kMaxDepth = 256;

/* The fill a dictionary makes over the box (0, 0, 100, 100) of the shape's coordinates; the
   dictionary's "width" and "height" take the box's place when present. */
juce::FillType fillOf(t_dictionary *d)
{
    juce::FillType fill;
    jgraphics_filltype_from_dictionary(d, 0, 0, 100, 100, fill);
    return fill;
}

} // namespace

DrawableRemapper::DrawableRemapper(juce::Drawable *drawable) : source(drawable) {}

DrawableRemapper::~DrawableRemapper() { clear(); }

void DrawableRemapper::setMapColor(const juce::Colour &from, const juce::Colour &to)
{
    t_dictionary *d = dictionary_new();
    t_atom rgba[4];
    atom_setfloat(rgba + 0, to.getRed() / 255.0);
    atom_setfloat(rgba + 1, to.getGreen() / 255.0);
    atom_setfloat(rgba + 2, to.getBlue() / 255.0);
    atom_setfloat(rgba + 3, to.getAlpha() / 255.0);
    dictionary_appendatoms(d, gensym("color"), 4, rgba);
    dictionary_appendsym(d, gensym("type"), gensym("color"));
    setMapDictionary(from, d, 0, 0);
}

void DrawableRemapper::setMapDictionary(const juce::Colour &from, t_dictionary *fill, double, double)
{
    if (!fill)
        return;
    t_dictionary *&slot = map[from.getARGB()];
    if (slot && slot != fill)
        object_free(slot);
    slot = fill;
}

void DrawableRemapper::clear()
{
    for (auto &entry : map)
        object_free(entry.second);
    map.clear();
}

juce::Drawable *DrawableRemapper::copyAndRemap()
{
    if (!source)
        return nullptr;
    juce::Drawable *copy = source->createCopy().release();
    if (copy)
        remapInternal(copy);
    return copy;
}

void DrawableRemapper::remapInternal(juce::Drawable *d)
{
    if (d && !map.empty())
        remap(d, 0);
}

void DrawableRemapper::remap(juce::Drawable *d, int depth)
{
    if (depth >= kMaxDepth)
        return;
    for (juce::Component *child : d->getChildren()) {
        if (auto *shape = dynamic_cast<juce::DrawableShape *>(child)) {
            const juce::FillType fill = shape->getFill();
            if (fill.isColour()) {
                auto found = map.find(fill.colour.getARGB());
                if (found != map.end())
                    shape->setFill(fillOf(found->second));
            }
            const juce::FillType stroke = shape->getStrokeFill();
            if (stroke.isColour()) {
                auto found = map.find(stroke.colour.getARGB());
                if (found != map.end())
                    shape->setStrokeFill(fillOf(found->second));
            }
        } else if (auto *drawable = dynamic_cast<juce::Drawable *>(child)) {
            remap(drawable, depth + 1);
        }
    }
}
