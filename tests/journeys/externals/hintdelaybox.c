/* hintdelaybox: a box asking the tooltip window for a delay of its own, the number its hint
   starts with, in milliseconds. It paints itself magenta when that delay is under a second and
   cyan otherwise, so that a journey finds each box on the screen. Built from the public headers
   alone. */
#include <stdlib.h>

#include <zov/zov.h>

typedef struct {
    t_jbox box;
} t_hintdelaybox;

static t_class *hintdelaybox_class;

enum { hintdelaybox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static long hintdelaybox_delay(t_hintdelaybox *x)
{
    return x->box.b_hint ? strtol(x->box.b_hint, 0, 10) : 0;
}

static void *hintdelaybox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_hintdelaybox *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_hintdelaybox *)object_alloc(hintdelaybox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, hintdelaybox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

static void hintdelaybox_free(t_hintdelaybox *x) { jbox_free(&x->box); }

static void hintdelaybox_paint(t_hintdelaybox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    const int quick = hintdelaybox_delay(x) < 1000;
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    jgraphics_set_source_rgba(g, quick ? 1.0 : 0.0, quick ? 0.0 : 1.0, 1.0, 1.0);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

static void hintdelaybox_gethintdelay(t_hintdelaybox *x, long *delay) { *delay = hintdelaybox_delay(x); }

void ext_main(void *bundle)
{
    t_class *c = class_new("hintdelaybox", (method)(void (*)(void))hintdelaybox_new,
                           (method)(void (*)(void))hintdelaybox_free, sizeof(t_hintdelaybox), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, hintdelaybox_boxflags);
    class_addmethod(c, (method)(void (*)(void))hintdelaybox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)(void (*)(void))hintdelaybox_gethintdelay, "gethintdelay", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    hintdelaybox_class = c;
}
