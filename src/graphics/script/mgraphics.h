/* The script drawing object "mgraphics" and its companions "mgraphics_pattern",
   "mgraphics_path" and "mgraphics_svg": the drawing interface as messages, one list of numbers
   a call, for loadable code (a script engine) that paints boxes or draws offscreen. */
#ifndef ZOV_GRAPHICS_SCRIPT_MGRAPHICS_H
#define ZOV_GRAPHICS_SCRIPT_MGRAPHICS_H

#include "graphics/jgraphics.h"
#include "zov/jsvg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _mgraphics {
    t_object ob;
    void *obex;
    t_atom_long autosketch;
    t_atom_long autopaint;
    t_atom_long autofill;
    t_atom_long relative_coords;
    t_jgraphics *jgraphics; /* offscreen: owned; bound: the paint's, held weakly (below) */
    t_jsurface *surface;    /* offscreen: owned */
    t_object *owner;        /* bound: the box, not owned */
    t_atom_long size[2];
    t_object *view; /* the view being painted, not owned, held weakly */
    /* A bound object's context lives for one paint: its serial tells whether it still does. */
    unsigned long long jgraphicsSerial;
} t_mgraphics;

typedef struct _mgraphics_pattern {
    t_object ob;
    t_jpattern *pattern; /* owned */
} t_mgraphics_pattern;

typedef struct _mgraphics_path {
    t_object ob;
    t_jpath *path; /* owned */
} t_mgraphics_path;

typedef struct _mgraphics_svg {
    t_object ob;
    void *obex;
    t_jsvg *svg; /* owned */
    t_atom_long loaded;
    t_jsvg_remap *remap; /* owned */
} t_mgraphics_svg;

/* Registers the four classes (once); the patcher's class set-up calls it. Main thread. */
void mgraphics_initclass(void);
/* Bound with an object as atom 0; else offscreen of width and height (64 by 64 without). */
t_mgraphics *mgraphics_new(t_symbol *s, long ac, t_atom *av);
void mgraphics_free(t_mgraphics *x);

t_mgraphics_pattern *mgraphics_pattern_new(t_symbol *s, long ac, t_atom *av);
void mgraphics_pattern_free(t_mgraphics_pattern *x);
t_mgraphics_path *mgraphics_path_new(t_symbol *s, long ac, t_atom *av);
void mgraphics_path_free(t_mgraphics_path *x);
/* Atom 0 is SVG text (holding "<svg", "<SVG" or "</") or a file name in the search path; the
   object is made even when loading fails ("loaded" 0). */
t_mgraphics_svg *mgraphics_svg_new(t_symbol *s, long ac, t_atom *av);
void mgraphics_svg_free(t_mgraphics_svg *x);
t_zov_err mgraphics_svg_size_get(t_mgraphics_svg *x, void *attr, long *ac, t_atom **av);

/* The number rule: a float, with non-finite, huge (2^1023 and beyond) and subnormal-range
   values read as 0. */
double mgraphics_double_from_atom(const t_atom *a);
void mgraphics_doubles_from_atoms(double *out, long count, long ac, const t_atom *av);

#ifdef __cplusplus
}

namespace zov::graphics {
/* Registers "mgraphics_pattern", "mgraphics_path" and "mgraphics_svg" (mgraphics_initclass). */
void registerScriptCompanions();
/* Adds the script drawing classes, the drawing port ("qd") and the drawing test box
   ("jgraphics_tester") to the patcher's class set-up. */
void installScriptDrawing();
} // namespace zov::graphics
#endif

#endif
