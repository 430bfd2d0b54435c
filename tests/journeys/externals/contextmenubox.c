/* contextmenubox: a box offering items of its own on a contextual click in a locked patcher,
   "Red", a separator and "Green"; the item chosen comes back to it by its place (from 1) and
   the box paints itself in that colour. Blue until something is chosen, so that a journey
   finds it on the screen and sees the choice arrive. Built from the public headers alone. */
#include <zov/zov.h>

typedef struct {
    t_jbox box;
    long chosen; /* the place of the item chosen last; 0 before any */
} t_contextmenubox;

static t_class *contextmenubox_class;

enum { contextmenubox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *contextmenubox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_contextmenubox *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_contextmenubox *)object_alloc(contextmenubox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, contextmenubox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->chosen = 0;
    jbox_ready(&x->box);
    return x;
}

static void contextmenubox_free(t_contextmenubox *x) { jbox_free(&x->box); }

static void contextmenubox_paint(t_contextmenubox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    if (x->chosen == 1)
        jgraphics_set_source_rgba(g, 1.0, 0.0, 0.0, 1.0);
    else if (x->chosen == 3)
        jgraphics_set_source_rgba(g, 0.0, 1.0, 0.0, 1.0);
    else
        jgraphics_set_source_rgba(g, 0.0, 0.0, 1.0, 1.0);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

/* Asked with a count of 0 for the items, then with the place of the item chosen. */
static void contextmenubox_locked_contextmenu(t_contextmenubox *x, long *count, t_symbol **items)
{
    if (*count == 0) {
        items[0] = gensym("Red");
        items[1] = gensym("---");
        items[2] = gensym("Green");
        *count = 3;
        return;
    }
    x->chosen = *count;
    jbox_redraw(&x->box);
}

void ext_main(void *bundle)
{
    t_class *c = class_new("contextmenubox", (method)(void (*)(void))contextmenubox_new,
                           (method)(void (*)(void))contextmenubox_free, sizeof(t_contextmenubox), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, contextmenubox_boxflags);
    class_addmethod(c, (method)(void (*)(void))contextmenubox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)(void (*)(void))contextmenubox_locked_contextmenu, "locked_contextmenu",
                    ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    contextmenubox_class = c;
}
