/* Vector images: SVG documents read into the toolkit's Drawable tree, a cache of them by name,
   drawing them into contexts, and recoloured copies (a map from source colours to fills applied
   to every shape of a copy). */
#ifndef ZOV_JSVG_H
#define ZOV_JSVG_H

#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jsvg_remap;
struct _jsvg;
typedef struct _jsvg t_jsvg;
typedef struct _jsvg_remap t_jsvg_remap;

t_jsvg *jsvg_create_from_file(const char *name, short path);
t_jsvg *jsvg_create_from_xmlstring(const char *svgXML);
t_jsvg *jsvg_create_from_resource(const void *bundle, const char *resname);
void jsvg_load_cached(t_symbol *name, t_jsvg **psvg);
void jsvg_get_size(t_jsvg *svg, double *width, double *height);
void jsvg_render(t_jsvg *svg, t_jgraphics *g);
void jgraphics_draw_jsvg(t_jgraphics *g, t_jsvg *svg, t_rect *r, int flags, double opacity);
void jsvg_destroy(t_jsvg *svg);
t_jsvg_remap *jsvg_remap_create(t_jsvg *svg);
void jsvg_remap_addcolor(t_jsvg_remap *remap, const t_jrgba *from, const t_jrgba *to);
void jsvg_remap_destroy(t_jsvg_remap *remap);

#ifdef __cplusplus
}
#endif

#endif
