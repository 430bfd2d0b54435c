/* sketchbox: a box over a sketch of its own (64 by 64, supersampled). A click draws a red
   stroke across the sketch at the height clicked at; the box paints the sketch's picture,
   which it takes after "getoffscreen" has brought the sketch's pixels up to date. Built from
   the public headers alone. */
#include <zov/zov.h>
#include <zov/sketch.h>

/* Turns a click into a series of stroke messages to the sketch and a request to redraw; the paint
   that follows scales the sketch's whole picture to the box. The strokes live in the sketch, not
   in the box, so each paint only fetches the current pixels. The box owns the sketch and frees it
   with itself. If the sketch could not be made, the box still exists, but painting and clicking do
   nothing. */
typedef struct {
    t_jbox box;
    t_sketch *sketch;
} t_sketchbox;

static t_class *sketchbox_class;

enum { sketchbox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *sketchbox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_sketchbox *x;
    t_atom size[2];
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_sketchbox *)object_alloc(sketchbox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, sketchbox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    atom_setlong(size, 64);
    atom_setlong(size + 1, 64);
    x->sketch = (t_sketch *)object_new_typed(gensym("nobox"), gensym("sketch"), 2, size);
    jbox_ready(&x->box);
    return x;
}

static void sketchbox_free(t_sketchbox *x)
{
    if (x->sketch)
        object_free(x->sketch);
    jbox_free(&x->box);
}

static void sketchbox_paint(t_sketchbox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_sketch_native_image *image;
    t_jsurface *surface;
    t_rect r, from;
    if (!g || !x->sketch || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    if (!object_method(x->sketch, gensym("getoffscreen")))
        return;
    image = (t_sketch_native_image *)object_method(x->sketch, gensym("getnative"));
    if (!image)
        return;
    /* Takes its width, height and row stride from the image, because a supersampled picture need
       not be 64 by 64. */
    surface = jgraphics_image_surface_create_for_data(image->data, JGRAPHICS_FORMAT_ARGB32, image->width,
                                                      image->height, image->rowstride, 0, 0);
    if (!surface)
        return;
    from.x = 0;
    from.y = 0;
    from.width = image->width;
    from.height = image->height;
    /* Painting uses the box's own coordinates, with the origin at its corner, so only the size of
       the rectangle is kept. */
    r.x = 0;
    r.y = 0;
    jgraphics_image_surface_draw(g, surface, from, r);
    jgraphics_surface_destroy(surface);
}

static void send(t_sketch *sketch, const char *message, long count, t_atom *atoms)
{
    object_method_typed(sketch, gensym(message), count, atoms, 0);
}

static void sketchbox_mousedown(t_sketchbox *x, t_object *view, t_pt pt, long modifiers)
{
    t_rect r;
    t_atom a[4];
    double y;
    (void)modifiers;
    if (!x->sketch || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE || r.height <= 0)
        return;
    /* A click 16 down in a box 64 high gives 1 - 2 * 16 / 64 = 0.5. The check above rules out
       dividing by a height of zero. */
    y = 1.0 - 2.0 * pt.y / r.height; /* world units: -1 at the bottom, 1 at the top */
    atom_setsym(a, gensym("basic2d"));
    send(x->sketch, "beginstroke", 1, a);
    /* The parameters go out ahead of the points, so that both ends of the stroke are drawn with
       them. */
    atom_setsym(a, gensym("scale"));
    atom_setfloat(a + 1, 0.25);
    send(x->sketch, "strokeparam", 2, a);
    atom_setsym(a, gensym("color"));
    atom_setfloat(a + 1, 1);
    atom_setfloat(a + 2, 0);
    atom_setfloat(a + 3, 0);
    send(x->sketch, "strokeparam", 4, a);
    atom_setfloat(a, -0.8);
    atom_setfloat(a + 1, y);
    send(x->sketch, "strokepoint", 2, a);
    /* Only x changes; a + 1 still holds y, which keeps the stroke level. */
    atom_setfloat(a, 0.8);
    send(x->sketch, "strokepoint", 2, a);
    send(x->sketch, "endstroke", 0, 0);
    jbox_redraw(&x->box);
}

void ext_main(void *bundle)
{
    t_class *c = class_new("sketchbox", (method)(void (*)(void))sketchbox_new,
                           (method)(void (*)(void))sketchbox_free, sizeof(t_sketchbox), 0,
                           ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, sketchbox_boxflags);
    class_addmethod(c, (method)(void (*)(void))sketchbox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)(void (*)(void))sketchbox_mousedown, "mousedown", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    sketchbox_class = c;
}
