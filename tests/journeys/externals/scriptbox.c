/* scriptbox: a box that paints through the script drawing object bound to it and through the
   drawing port, as loadable code does: each paint hands the bound "mgraphics" the view's
   context, the view and the box's size, fills the left half blue through it, and fills the
   right half red through a "qd" port over the same context. Built from the public headers
   alone. */
#include <zov/zov.h>

typedef struct {
    t_jbox box;
    t_object *script;
} t_scriptbox;

static t_class *scriptbox_class;

enum { scriptbox_boxflags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH };

static void *scriptbox_new(t_symbol *s, long argc, t_atom *argv)
{
    t_scriptbox *x;
    t_atom owner;
    (void)s;
    if (!object_dictionaryarg(argc, argv))
        return 0;
    x = (t_scriptbox *)object_alloc(scriptbox_class);
    if (!x)
        return 0;
    if (jbox_new(&x->box, scriptbox_boxflags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return 0;
    }
    x->box.b_firstin = &x->box.b_ob;
    atom_setobj(&owner, &x->box.b_ob);
    x->script = (t_object *)object_new_typed(gensym("nobox"), gensym("mgraphics"), 1, &owner);
    jbox_ready(&x->box);
    return x;
}

static void scriptbox_free(t_scriptbox *x)
{
    if (x->script)
        object_free(x->script);
    jbox_free(&x->box);
}

static void say(t_object *x, const char *message, long count, const double *numbers)
{
    t_atom atoms[8];
    long i;
    for (i = 0; i < count && i < 8; ++i)
        atom_setfloat(atoms + i, numbers[i]);
    object_method_typed(x, gensym(message), count, atoms, 0);
}

static void scriptbox_paint(t_scriptbox *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_atom_long size[2];
    t_rect r;
    t_qd *port;
    Rect right;
    RGBColor red = {65535, 0, 0};
    if (!g || !x->script || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != ZOV_ERR_NONE)
        return;
    size[0] = (t_atom_long)r.width;
    size[1] = (t_atom_long)r.height;
    object_attr_setobj(x->script, gensym("jgraphics"), (t_object *)g);
    object_attr_setobj(x->script, gensym("view"), view);
    object_attr_setlong_array(x->script, gensym("size"), 2, size);
    {
        const double blue[4] = {0, 0, 1, 1};
        const double half[4] = {0, 0, r.width / 2, r.height};
        say(x->script, "set_source_rgba", 4, blue);
        say(x->script, "rectangle", 4, half);
        say(x->script, "fill", 0, 0);
    }
    port = qd_new(g);
    if (!port)
        return;
    qd_RGBForeColor(port, &red);
    qd_SetRect(&right, (long)(r.width / 2), 0, (long)r.width, (long)r.height);
    qd_PaintRect(port, &right);
    freeobject(&port->ob);
}

void ext_main(void *bundle)
{
    t_class *c = class_new("scriptbox", (method)(void (*)(void))scriptbox_new,
                           (method)(void (*)(void))scriptbox_free, sizeof(t_scriptbox), 0,
                           ATOM_VARLIST, 0);
    (void)bundle;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, scriptbox_boxflags);
    class_addmethod(c, (method)(void (*)(void))scriptbox_paint, "paint", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    scriptbox_class = c;
}
