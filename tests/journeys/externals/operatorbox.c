/* operatorbox: stands in for an operator box of the code-generation extension, which is
   outside the program: a click on it opens the help popover of the operator "+" under it, as
   the extension's boxes do. Painted orange, so that a journey finds it. Built from the public
   headers alone. */
#include <zov/zov.h>

typedef struct {
    t_jbox box;
} t_operatorbox;

static t_class *operatorbox_class;

enum { operatorbox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *operatorbox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_operatorbox *x;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_operatorbox *)object_alloc(operatorbox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, operatorbox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

static void operatorbox_free(t_operatorbox *x) { jbox_free(&x->box); }

static void operatorbox_paint(t_operatorbox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r;
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    jgraphics_set_source_rgba(g, 1.0, 0.5, 0.0, 1.0);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

static void operatorbox_mousedown(t_operatorbox *x, t_object *view, t_pt pt, long modifiers)
{
    t_object *popover;
    (void)pt;
    (void)modifiers;
    popover = (t_object *)object_new(gensym("nobox"), gensym("helpover"), view, gensym("dsp.ulk"), &x->box.b_ob,
                                     gensym("+"), "Adds two signals");
    if (popover)
        object_method(popover, gensym("vis"));
}

void ext_main(void *bundle)
{
    t_class *c = class_new("operatorbox", (method)(void (*)(void))operatorbox_new,
                           (method)(void (*)(void))operatorbox_free, sizeof(t_operatorbox), 0, ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, operatorbox_boxflags);
    class_addmethod(c, (method)(void (*)(void))operatorbox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, (method)(void (*)(void))operatorbox_mousedown, "mousedown", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    operatorbox_class = c;
}
