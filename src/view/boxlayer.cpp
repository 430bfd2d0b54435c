/*
 * Gives boxes named off-screen images that are drawn once and then painted again cheaply.
 * jbox_start_layer gets the layer object from the view, makes a surface for the box's size, zoom
 * and device scale, and returns a graphics to draw with, or null if the stored picture still fits.
 * The caller draws, ends the layer, which destroys that graphics, and paints the surface into the
 * view's own graphics. Invalidate and remove travel as messages to one view or to each view of the
 * box's patcher. registerBoxLayerClass has to run before a layer can be created.
 */
#include "view/boxlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"

using zov::asMethod;

namespace {

t_class *g_layerClass = nullptr;
// This counts surfaces made and does not go down when one is destroyed, so a rising number shows
// that layers are being redrawn.
std::atomic<long> g_surfacesMade{0};

// The object header has to stay first, since t_object pointers are cast to this type. width and
// height are in the box's units; the surface's pixels are those times drawZoom and the device
// scale. graphics is set only between a start and its end.
struct BoxLayer {
    t_object ob;
    t_symbol *name;
    double width, height;
    double zoom, drawZoom;
    t_jsurface *surface;
    t_jgraphics *graphics;
    char invalid;
};

void *layerNew(t_symbol *name)
{
    auto *x = static_cast<BoxLayer *>(object_alloc(g_layerClass));
    if (x) {
        x->name = name;
        // A new layer starts invalid, so its first start goes on to make a surface.
        x->invalid = 1;
    }
    return x;
}

void layerFree(BoxLayer *x)
{
    // The graphics goes before the surface it draws on; jbox_start_layer keeps the same order.
    if (x->graphics)
        jgraphics_destroy(x->graphics);
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
}

void layerInvalidate(BoxLayer *x) { x->invalid = 1; }

BoxLayer *layerOf(t_object *box, t_object *view, t_symbol *name)
{
    return reinterpret_cast<BoxLayer *>(jbox_get_layer(box, view, name));
}

double deviceScale(t_object *view)
{
    double scale = 1.0;
    object_method(view, gensym("getdevicescalefactor"), &scale);
    // The scale multiplies into pixel sizes, so an answer that is infinite, NaN, zero or negative
    // is replaced by 1.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

/* Sends a layer message to the view, or to every view of the box's patcher when view is
   null; answers the last answer. */
t_zov_err tellViews(t_object *box, t_object *view, t_symbol *name, const char *one, const char *all)
{
    if (!box)
        return ZOV_ERR_GENERIC;
    auto tell = [&](t_object *v) {
        return name ? static_cast<t_zov_err>(reinterpret_cast<t_atom_long>(object_method(v, gensym(one), box, name)))
                    : static_cast<t_zov_err>(reinterpret_cast<t_atom_long>(object_method(v, gensym(all), box)));
    };
    if (view)
        return tell(view);
    // This stays the answer when the box has no patcher or the patcher has no views.
    t_zov_err answer = ZOV_ERR_GENERIC;
    t_object *patcher = reinterpret_cast<t_jbox *>(box)->b_patcher;
    for (t_object *v = patcher ? jpatcher_get_firstview(patcher) : nullptr; v; v = patcherview_get_nextview(v))
        answer = tell(v);
    return answer;
}

} // namespace

extern "C" {

t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name)
{
    if (!box || !view || !name)
        return nullptr;
    return static_cast<t_object *>(object_method(view, gensym("getboxlayer"), box, name));
}

t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height)
{
    BoxLayer *x = layerOf(box, view, name);
    if (!x)
        return nullptr;
    const double scale = deviceScale(view);
    // A width or height of 0 stands for the box's own size in this view, each taken separately.
    if (width == 0 || height == 0) {
        t_rect r{};
        jbox_get_rect_for_view(box, view, &r);
        if (width == 0)
            width = r.width;
        if (height == 0)
            height = r.height;
    }
    x->zoom = patcherview_get_zoomfactor(view);
    // Above a zoom of 4 the picture is drawn at 4 and stretched when painted. Example: a width of
    // 100 at zoom 6 and device scale 2 gives 100 * 4 * 2 = 800 pixels.
    x->drawZoom = std::min(x->zoom, 4.0);
    const double pwd = width * x->drawZoom * scale, phd = height * x->drawZoom * scale;
    // Sizes from boxes are outside input: a layer beyond the surface limit is not made.
    const int pw = std::isfinite(pwd) ? static_cast<int>(std::clamp(pwd, -1.0, 16385.0)) : 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // The bounds lie just outside the accepted 1 to 16384, so a size that was too large or
    // negative still fails the test below.
    const int ph = std::isfinite(phd) ? static_cast<int>(std::clamp(phd, -1.0, 16385.0)) : 0;
    if (!x->invalid) {
        // A valid picture is kept only while its pixel size matches, so a changed box size, zoom
        // or device scale forces a redraw without an explicit invalidate. The null returned here
        // means that there is nothing to draw and the layer can be painted.
        if (x->surface && jgraphics_image_surface_get_width(x->surface) == pw &&
            jgraphics_image_surface_get_height(x->surface) == ph)
            return nullptr;
        x->invalid = 1;
    }
    if (x->graphics) {
        jgraphics_destroy(x->graphics);
        x->graphics = nullptr;
    }
    if (x->surface) {
        jgraphics_surface_destroy(x->surface);
        x->surface = nullptr;
    }
    // If no surface is made, invalid stays 1 and the next start tries again; until then painting
    // answers an error, as the old surface is already gone.
    if (pw > 0 && ph > 0 && pw <= 16384 && ph <= 16384) {
        x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, pw, ph);
        if (x->surface) {
            ++g_surfacesMade;
            x->width = width, x->height = height;
            x->invalid = 0;
            // The graphics is scaled so that the caller draws in the box's units, whatever the
            // zoom.
            x->graphics = jgraphics_create_zoomed(x->surface, x->drawZoom * scale);
        }
    }
    return x->graphics;
}

t_zov_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name)
{
    BoxLayer *x = layerOf(box, view, name);
    if (!x || !x->graphics)
        return ZOV_ERR_GENERIC;
    jgraphics_destroy(x->graphics);
    x->graphics = nullptr;
    return ZOV_ERR_NONE;
}

t_zov_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x0, double y0)
{
    BoxLayer *x = layerOf(box, view, name);
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!x || !x->surface || !g)
        return ZOV_ERR_GENERIC;
    const double s = deviceScale(view);
    // When the surface has exactly the view's pixels it is copied without scaling; otherwise it is
    // stretched from its pixel size to the layer's width and height.
    if (x->drawZoom == x->zoom && s == 1.0) {
        jgraphics_translate(g, x0, y0);
        jgraphics_image_surface_draw_fast(g, x->surface);
        // The graphics belongs to the view, so the shift is undone for whatever draws next.
        jgraphics_translate(g, -x0, -y0);
    } else {
        jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, x->width * x->drawZoom * s, x->height * x->drawZoom * s},
                                     t_rect{x0, y0, x->width, x->height});
    }
    return ZOV_ERR_NONE;
}

t_zov_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name)
{
    return tellViews(box, view, name, "invalidateboxlayer", "invalidateallboxlayers");
}

t_zov_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name)
{
    // Both message names passed below are the same, so a null name would send the remove message
    // without the name it needs.
    if (!name)
        return ZOV_ERR_GENERIC;
    return tellViews(box, view, name, "removeboxlayer", "removeboxlayer");
}

} // extern "C"

namespace zov::view {

void registerBoxLayerClass()
{
    if (g_layerClass)
        return;
    g_layerClass = class_new("boxlayer", asMethod(&layerNew), asMethod(&layerFree), sizeof(BoxLayer), nullptr, ATOM_SYMBOL, 0);
    class_addmethod(g_layerClass, asMethod(&layerInvalidate), "invalidate", 0);
    class_register(gensym("nobox"), g_layerClass);
}

long layerSurfacesMade() { return g_surfacesMade.load(); }

void layerPixelSize(t_object *layer, int &width, int &height)
{
    auto *x = reinterpret_cast<BoxLayer *>(layer);
    width = x && x->surface ? jgraphics_image_surface_get_width(x->surface) : 0;
    height = x && x->surface ? jgraphics_image_surface_get_height(x->surface) : 0;
}

} // namespace zov::view
