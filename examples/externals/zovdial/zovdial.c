/* zovdial: a box showing a value from 0 to 100 as a level that fills it from the bottom. A
   click sets the value to the height clicked at and sends it from the outlet; an int sets it
   and sends it too. Built from the public headers alone. */
#include <zov/zov.h>

typedef struct {
    /* Must stay the first member, since the dial is passed about as a box and as an object. */
    t_jbox box;
    /* Kept from 0 to 100: zovdial_new starts it at 20 and later changes go through zovdial_set. */
    t_atom_long value;
    t_outlet *out;
} t_zovdial;

static t_class *zovdial_class;

/* Used for both the class and each box, so the two cannot differ. */
enum { zovdial_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *zovdial_new(t_symbol *s, long argc, t_atom *argv)
{
    t_zovdial *x;
    (void)s;
    /* The box is built from a dictionary; without one no dial is made. */
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_zovdial *)object_alloc(zovdial_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, zovdial_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->value = 20;
    x->out = intout(x);
    /* Called last, when the value and the outlet are already in place. */
    jbox_ready(&x->box);
    return x;
}

static void zovdial_free(t_zovdial *x) { jbox_free(&x->box); }

static void zovdial_paint(t_zovdial *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    double level;
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    jgraphics_set_source_rgb(g, 0.15, 0.15, 0.2);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    /* With a height of 50 and a value of 20 the level is 10, drawn from y = 40 down to 50, as y
       grows downwards. */
    level = r.height * (double)x->value / 100.0;
    jgraphics_set_source_rgb(g, 1.0, 0.55, 0.0);
    jgraphics_rectangle(g, 0, r.height - level, r.width, level);
    jgraphics_fill(g);
}

static void zovdial_set(t_zovdial *x, t_atom_long value)
{
    /* Out-of-range input is clamped, not refused: -5 becomes 0 and 250 becomes 100. The outlet
       sends the clamped value. */
    x->value = value < 0 ? 0 : value > 100 ? 100 : value;
    jbox_redraw(&x->box);
    outlet_int(x->out, x->value);
}

static void zovdial_mousedown(t_zovdial *x, t_object *view, t_pt pt, long modifiers)
{
    t_rect r;
    (void)modifiers;
    /* The height is a divisor below, so an empty box is ignored. */
    if (jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE || r.height <= 0)
        return;
    /* Adding 0.5 rounds to the nearest whole number: y = 40 in a height of 50 gives 20. A point
       above the box gives more than 100, which zovdial_set clamps. */
    zovdial_set(x, (t_atom_long)(100.0 * (1.0 - pt.y / r.height) + 0.5));
}

static void zovdial_int(t_zovdial *x, t_atom_long n) { zovdial_set(x, n); }

void ext_main(void *bundle)
{
    t_class *c = class_new("zovdial", (method)zovdial_new, (method)zovdial_free, sizeof(t_zovdial), 0,
                           ATOM_VARLIST, 0);
    (void)bundle;
    /* Pairs with zovdial_new, which expects its arguments to hold a dictionary. */
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, zovdial_boxflags);
    /* These two take C pointers and structures, which atoms in a typed message could not supply. */
    class_addmethod(c, (method)zovdial_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)zovdial_mousedown, "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)zovdial_int, "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
    zovdial_class = c;
}
