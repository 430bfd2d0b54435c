/* The exported drawing interface: drawing contexts over image surfaces or a component's
   Graphics, paths and shapes, matrices, patterns and gradients, colours and colour attributes,
   and the core of image surfaces. Rasterising is the toolkit's software renderer; this layer
   fixes how the interface drives it (graphicsinternal.h holds the records). */
#ifndef ZOV_GRAPHICS_JGRAPHICS_H
#define ZOV_GRAPHICS_JGRAPHICS_H

#include "box/fill.h"
#include "data/dictionary.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "zov/graphics.h"
#include "zov/jgraphics.h"

#ifdef __cplusplus
namespace juce {
class AffineTransform;
class Colour;
class FillType;
class Graphics;
class Image;
class Path;
template <typename> class Rectangle;
} // namespace juce
extern "C" {
#endif

/* One element of jgraphics_path_getpathelems. */
struct _jgraphics_path_elem {
    float x1, y1, x2, y2, x3, y3;
    int type; /* 0 move, 1 line, 2 quadratic, 3 cubic, 4 close */
};

/* A named interface colour: on and off colours; flags bit 0: one colour only. */
typedef struct _jcolor {
    t_symbol *id;
    t_jrgba on;
    t_jrgba off;
    long flags;
} t_jcolor;

/* Contexts */
void jgraphics_push_group(t_jgraphics *g);
void jgraphics_pop_group_to_source(t_jgraphics *g);

/* Builds the shared patterns; once, whoever calls first. */
void jgraphics_init(void);

t_jpath *jgraphics_path_createstroked(t_jpath *p, double thickness, int join, int cap);
int jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2);
double jgraphics_path_getlength(t_jpath *path);
void jgraphics_path_getpointalongpath(t_jpath *path, double distancefromstart, double *x, double *y);
double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y, double *path_x, double *path_y);

int jgraphics_line_intersects_rect(double x1, double y1, double x2, double y2, t_rect r, double *ix, double *iy);
int jgraphics_points_on_same_side_of_line(double ax, double ay, double bx, double by, double cx, double cy,
                                          double dx, double dy);

/* Patterns */
void jgraphics_pattern_add_color_for_proportion(t_jpattern *p, double proportion);
void jgraphics_pattern_identity_matrix(t_jpattern *p);

/* Fills of boxes: the fill spec a fill dictionary makes, as a source. */
t_jpattern *jgraphics_setfill_fromfillspec(t_jgraphics *g, t_fillspec *fs, t_rect *r);
void jgraphics_gradient_with_points(t_jgraphics *g, t_jrgba *color1, t_jrgba *color2, t_rect *r, t_jpattern **p,
                                    double x1, double y1, double x2, double y2, double proportion);
void jgraphics_gradient_setup(t_jgraphics *g, t_jrgba *color1, t_jrgba *color2, t_rect *r, t_jpattern **p,
                              double proportion, double angle);
void fillspec_getfillcolor_atposition(t_fillspec *f, double position, t_jrgba *c);
void fillspec_transform(t_fillspec *f, t_dictionary *t);

/* Named interface colours. Until the application's colour table exists they come from a
   stand-in table that jcolor_define fills. */
t_jcolor *jcolor_lookup(t_symbol *name);

/* Image surfaces from files, memory, Base64 text, bundle resources and caller memory. Any
   bytes give a surface or null (imagecodecs.h). */
t_jsurface *jgraphics_image_surface_create_from_base64(const char *base64, unsigned long datalen);
/* The caller keeps the memory valid until the surface's image is gone; freefun(freearg) then
   runs. Null for a null pointer, a size below 1, an unknown format, or a row stride below
   width x pixel size or whose rows overflow an int. */
/* The outside loader bound to "qtimage_image_surface_create_from_qtfile"; null while unbound. */
t_jsurface *jgraphics_image_surface_create_from_qtfile(const char *filename, short path);
long jgraphics_image_file_supported(const char *filename);

/* The text comes from the Base64 encoder; its length excludes the terminator. */
void jgraphics_write_image_surface_to_base64(t_jsurface *surf, long fmt, char **base64, long *size);

#ifdef __cplusplus
}

/* The C++ side: contexts for component paint and the toolkit conversions. */
t_jgraphics *jgraphics_create_internal(juce::Graphics &g, const juce::AffineTransform &base, double width,
                                       double height);
double jgraphics_scale_factor_from_transform(const juce::AffineTransform &t);
juce::Colour juce_color_from_doubles(double r, double g, double b, double a);
juce::Colour juce_color_from_jrgba(const t_jrgba *c);
t_jrgba jrgba_from_juce_color(const juce::Colour &c);
juce::Colour object_attr_juce_color(t_object *o, const char *attr);
void jcolor_getjucecolor(t_symbol *name, juce::Colour &out);
void jcolor_getjucecolors(t_symbol *name, juce::Colour &first, juce::Colour &second);
void jgraphics_filltype_from_fillspec(t_fillspec *fs, double x, double y, double width, double height,
                                      juce::FillType &out);
void jgraphics_filltype_from_dictionary(t_dictionary *d, double x, double y, double width, double height,
                                        juce::FillType &out);
void juce_rectangle_from_rect(const t_rect *r, juce::Rectangle<int> *out);
void rect_from_juce_rectangle(const juce::Rectangle<int> *in, t_rect *out);
juce::Image *jgraphics_image_from_surface(t_jsurface *s);
t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image);
juce::Path *jgraphics_juce_path_from_path(t_jpath *path);

namespace zov::graphics {

/* Adds or replaces a named interface colour of the stand-in table. */
void jcolor_define(t_symbol *name, const t_jrgba &on, const t_jrgba &off, long flags);
/* The file kinds' image loader: the shared surface of an image file (a t_jsurface). */
void *loadImageSurface(const char *file, short path);
/* Gives the file kinds their image loader; called by the start-up step that calls
   jgraphics_init. */
void installSeams();
/* Registers the decoders' picture suffixes as image files where nothing named them (part of
   installSeams). */
void installPictureSuffixes();
/* Gives the toolkit's widgets this table's interface colours (part of installSeams). */
void installInterfaceColourLookup();
/* The count of a surface (for tests and the file layer's reports). */
long surfaceReferences(const t_jsurface *s);

} // namespace zov::graphics
#endif

#include "graphics/jfont.h"

#endif
